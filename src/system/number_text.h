#pragma once
// The number readers that tables and texts share: a signed decimal of an
// exact length and a hexadecimal of at most a length. Both wrap like 32-bit
// integers on overflow.

// Exactly `length` characters: an optional leading '-' then digits; any
// other character gives -1. A length of 0 (or less) gives 0, a lone '-' 0.
int ParseDecimal(const char* text, int length);
// Up to `length` hexadecimal digits (either case); the first other
// character ends the number.
int ParseHex(const char* text, int length);
