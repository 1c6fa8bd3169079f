// Number-to-text helpers that parameter and XML code share. Each returns a
// new string.
//
// numbertext: numbers in the program's value texts (feature states streamed
// for copy and swap, register value texts) written and read exactly as the
// stream operators write and read them, without the operators' per-value
// locale and facet work: a whole M/E's state is some thousands of values.
// The short paths serve a plain stream (classic locale, no exception mask,
// default float format and precision, no width); any other stream is
// handed to the operators themselves, so the text and the stream's state
// are the same either way.
#pragma once

#include <cstdint>
#include <istream>
#include <ostream>
#include <string>

// Lower-case hexadecimal digits, no prefix, no leading zeros (255 gives "ff").
std::string toHexString(uint32_t value);
// Unsigned decimal: a value with the top bit set prints as a large positive
// number.
std::string toString(uint32_t value);
// Unsigned decimal, 0 to 65535.
std::string toString(uint16_t value);
// Signed decimal.
std::string toDecimalString(int32_t value);

namespace numbertext {

// out << value.
void putFloat(std::ostream& out, double value);

// in >> value (value 0 for a text that is no number, the greatest finite
// value with failbit for one beyond it, as the operator gives them).
void getDouble(std::istream& in, double& value);

// in >> std::boolalpha >> value ("true" or "false"; value false and
// failbit for any other text). boolalpha stays set on the stream.
void getBool(std::istream& in, bool& value);

// in.peek() (the count of the last unformatted read is left as it is).
int peek(std::istream& in);

// in >> std::ws.
void skipBlanks(std::istream& in);

}  // namespace numbertext
