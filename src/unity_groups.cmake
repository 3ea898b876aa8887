# Written by scripts/gen-unity-groups: the program's units of the unity build.
# A source not named here compiles alone; run the script again after adding one.
set_source_files_properties(
  audit/anchor.cpp
  audit/audit_config.cpp
  audit/commands.cpp
  audit/digest.cpp
  audit/group_commit.cpp
  audit/views.cpp
  cli/mission_args.cpp
  cli/usage.cpp
  PROPERTIES UNITY_GROUP app_00)
set_source_files_properties(
  config/config_file.cpp
  config/hook_config.cpp
  config/protected_files.cpp
  gateway/approver.cpp
  gateway/budget.cpp
  gateway/capabilities.cpp
  gateway/catalogue.cpp
  gateway/command.cpp
  PROPERTIES UNITY_GROUP app_01)
set_source_files_properties(
  gateway/egress.cpp
  gateway/gateway_config.cpp
  gateway/js_runner.cpp
  gateway/json_read.cpp
  gateway/policy_env.cpp
  gateway/policy_file.cpp
  gateway/taint.cpp
  gateway/tools.cpp
  PROPERTIES UNITY_GROUP app_02)
set_source_files_properties(
  gateway/workspace.cpp
  hook/destructive.cpp
  hook/guard_mode.cpp
  hook/guardrail.cpp
  hook/hook_audit.cpp
  hook/hook_cmd.cpp
  hook/hookd_cmd.cpp
  hook/init.cpp
  PROPERTIES UNITY_GROUP app_03)
set_source_files_properties(
  hook/hookd.cpp
  hook/hookd_client.cpp
  hook/normalise.cpp
  hook/shims.cpp
  serve/http_serve.cpp
  serve/serve.cpp
  serve/stop_signal.cpp
  workflow/workflow.cpp
  PROPERTIES UNITY_GROUP app_04)
set_source_files_properties(
  hook/shell_analysis.cpp
  PROPERTIES UNITY_GROUP app_05)
