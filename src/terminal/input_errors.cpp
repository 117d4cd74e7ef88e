/*
 * Keeps one shared error for each kind of refused input and tells whether a given error is of a
 * certain kind. The public accessors return references into one static array, and IsInputError
 * compares the kind stored as the error's detail, not the text.
 */
#include "terminal/input_errors.hpp"

namespace terminal {
namespace {

// The enumerator's value is the array index, so the entries must stay in the order of InputError.
// The array is built on the first call.
const common::Error& Get(InputError which) {
  static const common::Error errors[] = {
      common::Error::WithDetail("input is empty", InputError::kEmpty),
      common::Error::WithDetail("input is not a number", InputError::kNotNumber),
      common::Error::WithDetail("input is not a floating point number",
                                InputError::kNotFloatNumber),
      common::Error::WithDetail("input must be 'y', 'n', 'yes' or 'no'", InputError::kNotBool),
      common::Error::WithDetail("input is out of range", InputError::kOutOfRange),
  };
  return errors[static_cast<int>(which)];
}

}  // namespace

const common::Error& ErrInputEmpty() { return Get(InputError::kEmpty); }
const common::Error& ErrInputNotNumber() { return Get(InputError::kNotNumber); }
const common::Error& ErrInputNotFloatNumber() { return Get(InputError::kNotFloatNumber); }
const common::Error& ErrInputNotBool() { return Get(InputError::kNotBool); }
const common::Error& ErrInputOutOfRange() { return Get(InputError::kOutOfRange); }

bool IsInputError(const common::Error& err, InputError which) {
  // Null when the error carries no InputError, as with a plain error of the same text; the result
  // is then false.
  const InputError* kind = err.As<InputError>();
  return kind && *kind == which;
}

}  // namespace terminal
