// Moves one field between a record buffer and the text of its binding. The conversion is
// chosen by the first character of the binding's type string. Both return 0 on success and
// 1 on failure; a failing table-store call has already been reported on the status line.
#ifndef TUNEBOX_CATALOGUE_FIELD_TEXT_H_
#define TUNEBOX_CATALOGUE_FIELD_TEXT_H_

#include "catalogue/bindings.h"

int fieldToText(FieldBinding* list, RecordHandle record, int row);
int textToField(FieldBinding* list, RecordHandle record, int row);

#endif  // TUNEBOX_CATALOGUE_FIELD_TEXT_H_
