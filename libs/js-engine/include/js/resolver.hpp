// The static resolver: after a program has parsed, every identifier
// reference whose binding can be placed statically gets the coordinates of
// that binding (`IdentifierExpr::slot`), so the evaluator can reach it
// without a search by name.
//
// The resolver mirrors, scope by scope, the environment records that the
// evaluator creates at run time: for each record it keeps the binding names
// in the order the evaluator declares them. A coordinate is (`hops` records
// outward, `index` in that record) plus the key of the name. Names at
// program level get none (the global record is not counted), and neither do
// references in code whose records the evaluator builds differently or that
// a `with` object may intercept: parameter lists, generator and async
// bodies, class computed keys, field initialisers and static blocks, and
// everything inside a `with` body. Such references are looked up by name.
//
// `parse_program` runs the resolver; it never fails and changes nothing but
// the slots. Running it again on the same tree gives the same slots.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "js/ast.hpp"

namespace js {

// Fills in the slot of every identifier reference of the program (and
// clears those that cannot be resolved).
void scan_function_body(Program& program);

// How the resolver treated one identifier reference.
enum class NameResolution : uint8_t {
  Slot,     // resolved: the node's slot is set
  Dynamic,  // in code that is resolved by name at run time
  Global,   // no enclosing record declares it: a global or undeclared name
};

struct ResolvedIdentifier {
  const IdentifierExpr* node = nullptr;
  NameResolution how = NameResolution::Global;
};

// Runs the resolver (as `scan_function_body`) and reports every identifier
// reference it met, in the order of the walk.
std::vector<ResolvedIdentifier> trace_resolution(Program& program);

// The resolver's view of a program, one line per identifier reference in
// source order: "NAME START..END [HOPS,INDEX]", or "dynamic" or "global" in
// place of the coordinates.
std::string dump_scopes(Program& program);

}  // namespace js
