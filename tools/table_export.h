// What tunebox-table prints: a table's description, its rows as CSV, and the text of one
// stored value. Texts come out in UTF-8; the tables hold code page 437.
#ifndef TUNEBOX_TOOLS_TABLE_EXPORT_H_
#define TUNEBOX_TOOLS_TABLE_EXPORT_H_

#include <cstdint>
#include <string>

#include "platform/paradox/header.h"
#include "platform/paradox/status.h"
#include "platform/paradox/table.h"

namespace tools {

// Fields, types, key fields, block size, record count and version, one item a line.
std::string describeTable(const paradox::Table& table, const std::string& fileName);

// RFC 4180: a header line of field names, then every row in key order; CRLF line ends.
// Blank values are empty cells, dates YYYY-MM-DD, numbers the shortest text that reads
// back as the same value, and fields of types without a text form empty cells.
paradox::Status writeCsv(paradox::Table& table, std::string* out);

// The cell text of one stored value of `field`.
std::string valueText(const paradox::Field& field, const std::uint8_t* value);

// A cell as RFC 4180 wants it: quoted when it holds a comma, a quote or a line end.
std::string csvCell(const std::string& text);

}  // namespace tools

#endif  // TUNEBOX_TOOLS_TABLE_EXPORT_H_
