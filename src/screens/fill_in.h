// A disc new to the catalogue, filled in before its screen shows: its own CD-Text, then
// the chosen sources asked one after another (the CDDB cache, MusicBrainz, gnudb), until
// one has the disc, its only entry taken or one picked from a list (Esc: none). While a
// source is asked over the network the status line says so, the terminal stays live, and
// Esc gives the look-up up.
// A source that fails says why on the status line and the next is asked.
#ifndef TUNEBOX_SCREENS_FILL_IN_H_
#define TUNEBOX_SCREENS_FILL_IN_H_

#include <cstdint>

void fillInNewDisc(std::int16_t drive);

#endif  // TUNEBOX_SCREENS_FILL_IN_H_
