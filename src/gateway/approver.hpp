// Approvers: nothing runs in a shell without one's consent. A fixed list of
// pre-approved commands, a yes/no question on the controlling terminal, or
// a refusal when no approval path is configured.
#pragma once

#include <expected>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_set>

namespace vorn::gateway {

struct ApprovalRequest {
  std::string tool;     // "run_command"
  std::string command;  // exactly as the caller sent it
};

class Approver {
 public:
  virtual ~Approver() = default;
  // Approved, or refused with a reason text. May block.
  virtual std::expected<void, std::string> approve(const ApprovalRequest& request) = 0;
  virtual std::string_view name() const = 0;
};

class PreapprovedApprover final : public Approver {
 public:
  explicit PreapprovedApprover(std::unordered_set<std::string> commands) : commands_(std::move(commands)) {}
  std::expected<void, std::string> approve(const ApprovalRequest& request) override;
  std::string_view name() const override { return "preapproved"; }

 private:
  std::unordered_set<std::string> commands_;
};

class TtyApprover final : public Approver {
 public:
  std::expected<void, std::string> approve(const ApprovalRequest& request) override;
  std::string_view name() const override { return "operator-tty"; }
};

class NoApprover final : public Approver {
 public:
  std::expected<void, std::string> approve(const ApprovalRequest& request) override;
  std::string_view name() const override { return "none"; }
};

// The command as the prompt shows it: unchanged when it holds only
// printable characters, else its quoted form, so no control character,
// escape sequence or carriage return can disguise what is approved.
std::string visible_command(std::string_view command);

}  // namespace vorn::gateway
