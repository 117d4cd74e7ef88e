// The fixed errors of a prompt's input.
#pragma once
#include "common/error.hpp"

namespace terminal {

/// Which of the fixed input errors an error is; carried as the error's detail.
enum class InputError { kEmpty, kNotNumber, kNotFloatNumber, kNotBool, kOutOfRange };

/// "input is empty"
const common::Error& ErrInputEmpty();
/// "input is not a number"
const common::Error& ErrInputNotNumber();
/// "input is not a floating point number"
const common::Error& ErrInputNotFloatNumber();
/// "input must be 'y', 'n', 'yes' or 'no'"
const common::Error& ErrInputNotBool();
/// "input is out of range"
const common::Error& ErrInputOutOfRange();

/// True when `err` is the fixed input error `which`.
bool IsInputError(const common::Error& err, InputError which);

}  // namespace terminal
