// The variables a prompt fills, and the conversion of an answer into them.
#pragma once
#include <any>
#include <cstdint>
#include <string>
#include <variant>

#include "common/error.hpp"
#include "common/format.hpp"

namespace terminal {

/// The caller's variable that a prompt fills. Its value before the prompt is
/// the default. A holder (std::any) keeps the kind of the value it holds.
using Destination = std::variant<bool*, int8_t*, int16_t*, int32_t*, int64_t*, uint8_t*, uint16_t*,
                                 uint32_t*, uint64_t*, float*, double*, std::string*, std::any*>;

/// The destination's type as messages name it ("*string", "*int8", "*interface {}").
std::string DestinationTypeName(const Destination& destination);

/// Whether a prompt can fill `destination`: not null, and a holder must hold a
/// value of an accepted kind.
common::Error CheckDestination(const Destination& destination);

/// The destination's current value (for a holder, the held value); the
/// destination must have passed CheckDestination.
common::FormatArg CurrentValue(const Destination& destination);

/// Converts `answer` into the destination's kind and stores it; on an error
/// the destination keeps its value.
common::Error ResolveValue(const std::string& answer, const Destination& destination);

}  // namespace terminal
