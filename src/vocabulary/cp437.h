// Code page 437, the character set of the tables and of every text inside the program, and
// its Unicode equivalents for the terminal and for exported files.
#ifndef TUNEBOX_VOCABULARY_CP437_H_
#define TUNEBOX_VOCABULARY_CP437_H_

#include <cstdint>
#include <string>
#include <string_view>

// The glyph of a byte as the PC screen shows it (0x04 is the diamond, 0xB3 the light bar).
char32_t cp437ToUnicode(std::uint8_t byte);
// False when the character has no code page 437 form.
bool unicodeToCp437(char32_t character, std::uint8_t* byte);

// The byte of a character in a text from outside (a file, another program): its code page
// 437 form when it has one among the printable bytes (0x20 and up), else the nearest plain
// letter or sign (Ø gives O, Ł gives L, ő gives o, a curly quote a straight one), else '?'.
std::uint8_t cp437OrNearest(char32_t character);
// The same for a character typed or pasted, where nothing may change without a word: false
// when it has neither a printable code page 437 form nor a near one (a CJK letter, an emoji).
bool cp437OrNearestKnown(char32_t character, std::uint8_t* byte);
// True for a combining mark (U+0300..U+036F): it adds an accent to the letter before it,
// and text turned into code page 437 drops it, leaving that letter plain.
bool isCombiningMark(char32_t character);

// Whole texts. cp437ToUtf8 maps bytes below 0x20 to their graphics, as the screen does.
std::string cp437ToUtf8(std::string_view bytes);
// False (and `out` unchanged) when the text is no strict UTF-8 (vocabulary/utf8.h) or some
// character has no code page 437 form.
bool utf8ToCp437(std::string_view utf8, std::string* out);

#endif  // TUNEBOX_VOCABULARY_CP437_H_
