// The evaluator's private state: the environment arena and the dispatchers
// over expressions and statements.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "js/ast.hpp"
#include "js/completion.hpp"
#include "js/interp.hpp"
#include "js/property.hpp"

namespace js {

struct Binding {
  JsValue value;
  bool is_mutable = true;
  bool initialized = true;
};

// A declarative record; the global record also reaches the global object.
struct EnvRecord {
  std::optional<uint32_t> outer;
  std::unordered_map<std::string, Binding> bindings;
  bool is_global = false;
};

// What a statement gives besides an error.
struct Outcome {
  enum class Kind : uint8_t { Normal, Break, Continue, Return };
  Kind kind = Kind::Normal;
  JsValue value;
  std::optional<std::string> label;
};
using StmtResult = Result<Outcome>;

// A resolved assignment target: a binding by name, or a property of a base.
struct Reference {
  enum class Kind : uint8_t { Binding, Property };
  Kind kind = Kind::Binding;
  std::string name;  // Binding
  uint32_t env = 0;  // Binding: the record where lookup starts
  JsValue base;      // Property
  PropertyKey key{""};
};

// Records are released when their block, loop, catch clause or switch ends:
// nothing can hold on to one yet (there are no closures in this build).
struct Evaluator {
  Interp& interp;
  std::vector<EnvRecord> envs;
  bool strict = false;
  uintptr_t stack_base = 0;
  size_t stack_budget = 0;

  explicit Evaluator(Interp& i) : interp(i) {}

  // Environment records and identifier binding.
  Result<uint32_t> new_env(std::optional<uint32_t> outer);
  Result<void> declare_lexical(uint32_t env, const std::string& name, bool is_const);
  Result<void> declare_var(uint32_t env, const std::string& name);
  Result<void> initialize_binding(uint32_t env, const std::string& name, JsValue v);
  Completion get_identifier(uint32_t env, const std::string& name, bool for_typeof);
  Result<void> set_identifier(uint32_t env, const std::string& name, JsValue v);
  Result<bool> delete_identifier(uint32_t env, const std::string& name);

  // Expressions.
  Result<void> checkpoint();
  Completion eval(const Expr& e, uint32_t env);
  Result<Reference> eval_reference(const Expr& e, uint32_t env);
  Completion get_reference(const Reference& r);
  Result<void> put_reference(const Reference& r, JsValue v);
  Completion eval_unary(const UnaryExpr& e, uint32_t env);
  Completion eval_update(const UpdateExpr& e, uint32_t env);
  Completion eval_assign(const AssignExpr& e, uint32_t env);
  Completion eval_call(const CallExpr& e, uint32_t env);

  // Statements.
  void hoist_vars(const std::vector<Stmt*>& body, uint32_t var_env);
  Result<void> instantiate_lexical(const std::vector<Stmt*>& body, uint32_t env);
  StmtResult exec(const Stmt& s, uint32_t env);
  StmtResult exec_list(const std::vector<Stmt*>& body, uint32_t env);
  StmtResult exec_block(const std::vector<Stmt*>& body, uint32_t env);
  Result<void> exec_declaration(const VariableDeclarationStmt& s, uint32_t env);
  StmtResult exec_for(const ForStmt& s, uint32_t env, const std::vector<std::string>& labels);
  StmtResult exec_try(const TryStmt& s, uint32_t env);
  StmtResult exec_switch(const SwitchStmt& s, uint32_t env);
  StmtResult exec_switch_cases(const SwitchStmt& s, const JsValue& d, uint32_t inner);
  StmtResult exec_for_loop(const ForStmt& s, uint32_t env, const std::vector<std::string>& labels);
};

// Conversions and operators shared by the dispatchers.
Result<JsString> to_js_string(Interp& interp, const JsValue& v);
Result<PropertyKey> to_property_key(Interp& interp, const JsValue& v);
Result<bool> loose_equals(Interp& interp, const JsValue& a, const JsValue& b);
Completion apply_binary(Interp& interp, BinaryOp op, const JsValue& a, const JsValue& b);
Completion concat_strings(std::string_view a, std::string_view b);
int32_t to_int32(double d);

}  // namespace js
