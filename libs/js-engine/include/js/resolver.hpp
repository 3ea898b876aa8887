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
// The records, in the order they open, and the node that stands for each in
// `Slot::scope` (the address of the node or list named):
// - a named function expression's own name (only that name), just outside
//   the record of its calls: the `FunctionExpr`;
// - a call of a function, method, getter, setter or class method: the
//   parameters' bound names, then "arguments" (not for arrows), then what
//   the body declares at its top in statement order (labels looked
//   through): every variable declaration's names whatever its kind, the
//   names of function and class declarations, and the `var` names nested
//   in other statements. The body's statement list (`&body`);
// - a block, try block, catch body or finally block that directly declares
//   something with `let`, `const`, `using`, `await using`, a function or a
//   class: those names in statement order. The statement list;
// - a catch clause (whenever there is one): the parameter's bound names.
//   The `TryStmt`;
// - a `for (;;)` statement, always: the names of a lexical declaration in
//   its head. The `ForStmt`;
// - a for-in or for-of statement: with a lexical head, its bound names, in
//   a record that the iterated expression already sees and in every
//   iteration's record; with a `var` or assignment head an empty record
//   per iteration, opened after the iterated expression. The loop's node;
// - a `switch`, always, after the discriminant: the lexically declared
//   names of all clauses in clause order. The `SwitchStmt`;
// - a `with` statement's object record: no names (nothing inside is
//   resolved). The `WithStmt`;
// - a class with a name, after its heritage: the name. The `ClassDef`.
// A name occurs once per record, at its first occurrence.
//
// A reference outside such code that no open record binds gets a slot
// whose scope is the global tag (front/prepass.hpp): only the global
// record and the global object can hold it, and the evaluator goes to them
// straight. A class heritage's references get none (the class's record,
// which the walk opens after the heritage, holds its name there).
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
