// Runs the configuration-level tests of the scxml-test-framework package:
// each test is a chart and a JSON script of events with the expected set
// of active atomic states after every macrostep. Tests that use script
// expressions or delays are outside this engine (no script engine, no
// clock) and are not selected. Every failure must be listed in the
// expectations file with its reason; an unlisted failure, or a listed test
// that passes or is no longer selected, fails the run.
//
//   scxml_suite_runner <suite test dir> <expectations file>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <regex>

#include <nlohmann/json.hpp>

#include "statecharts/scxml.hpp"
#include "statecharts/session.hpp"

namespace fs = std::filesystem;
using namespace statecharts;

namespace {

std::string read_file(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// A <log> line is written as text without evaluating anything, so log
// elements do not count as script expressions here.
bool uses_scripts_or_delays(const std::string& chart_text, const std::string& script) {
  static const std::regex log_element(R"(<([A-Za-z0-9_]+:)?log\b[^>]*>)");
  static const std::regex comment(R"(<!--[\s\S]*?-->)");
  std::string chart = std::regex_replace(std::regex_replace(chart_text, comment, ""), log_element, "");
  static const char* markers[] = {"cond=", "expr=", "<script", ":script", "<data", ":data", "<assign", ":assign",
                                  "location=", "namelist=", "<foreach", ":foreach", "delay=", "<param", ":param"};
  for (const char* m : markers)
    if (chart.find(m) != std::string::npos) return true;
  return script.find("\"after\"") != std::string::npos;
}

std::set<std::string> basic_configuration(const Session& s) {
  std::set<std::string> out;
  for (StateId id : s.configuration) {
    const StateNode* n = s.document().state(id);
    if (n && n->is_atomic_like()) out.insert(n->name);
  }
  return out;
}

std::string show(const std::set<std::string>& s) {
  std::string out = "[";
  for (const auto& x : s) out += (out.size() > 1 ? "," : "") + x;
  return out + "]";
}

std::set<std::string> expected_set(const nlohmann::json& j) {
  std::set<std::string> out;
  if (j.is_array())
    for (const auto& e : j)
      if (e.is_string()) out.insert(e.get<std::string>());
  return out;
}

// Empty when the test passes, else the reason it failed.
std::string run_test(const std::string& chart, const nlohmann::json& script) {
  auto doc = parse_scxml(chart);
  if (!doc) return "parse: " + debug_form(doc.error());
  Session s(std::move(*doc));
  if (auto r = s.start(); !r) return "start: " + debug_form(r.error());
  auto want = expected_set(script.value("initialConfiguration", nlohmann::json::array()));
  if (basic_configuration(s) != want) return "initial configuration " + show(basic_configuration(s)) + " expected " + show(want);
  size_t step = 0;
  for (const auto& ev : script.value("events", nlohmann::json::array())) {
    ++step;
    Event e = Event::external(ev["event"].value("name", ""));
    if (ev["event"].contains("data")) e.data = Value::from_json_tree(ev["event"]["data"]);
    s.enqueue_external(std::move(e));
    if (auto r = s.run(); !r) return "event " + std::to_string(step) + ": run: " + debug_form(r.error());
    want = expected_set(ev.value("nextConfiguration", nlohmann::json::array()));
    auto got = basic_configuration(s);
    if (got != want) return "event " + std::to_string(step) + " configuration " + show(got) + " expected " + show(want);
  }
  return {};
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: scxml_suite_runner <suite test dir> <expectations file>\n";
    return 2;
  }
  fs::path root = argv[1];
  std::map<std::string, std::string> expected_failures;
  {
    std::ifstream in(argv[2]);
    std::string line;
    while (std::getline(in, line)) {
      if (line.empty() || line[0] == '#') continue;
      auto colon = line.find(':');
      if (colon == std::string::npos) continue;
      expected_failures[line.substr(0, colon)] = line.substr(colon + 1);
    }
  }
  std::vector<fs::path> charts;
  for (const auto& entry : fs::recursive_directory_iterator(root))
    if (entry.is_regular_file() && entry.path().extension() == ".scxml") charts.push_back(entry.path());
  std::sort(charts.begin(), charts.end());

  int selected = 0, passed = 0, known = 0, problems = 0;
  std::set<std::string> seen;
  for (const auto& chart_path : charts) {
    fs::path script_path = chart_path;
    script_path.replace_extension(".json");
    if (!fs::exists(script_path)) continue;
    std::string chart = read_file(chart_path);
    std::string script_text = read_file(script_path);
    if (uses_scripts_or_delays(chart, script_text)) continue;
    auto script = nlohmann::json::parse(script_text, nullptr, false);
    if (script.is_discarded()) continue;
    std::string name = fs::relative(chart_path, root).string();
    ++selected;
    seen.insert(name);
    std::string failure = run_test(chart, script);
    bool listed = expected_failures.contains(name);
    if (failure.empty()) {
      ++passed;
      if (listed) {
        ++problems;
        std::cout << "UNEXPECTED PASS " << name << " (listed as failing:" << expected_failures[name] << ")\n";
      }
    } else if (listed) {
      ++known;
      std::cout << "known failure " << name << ": " << failure << "\n";
    } else {
      ++problems;
      std::cout << "UNEXPECTED FAILURE " << name << ": " << failure << "\n";
    }
  }
  for (const auto& [name, reason] : expected_failures)
    if (!seen.contains(name)) {
      ++problems;
      std::cout << "STALE EXPECTATION " << name << " (not a selected test)\n";
    }
  std::cout << selected << " selected, " << passed << " passed, " << known << " known failures, " << problems
            << " unexpected\n";
  // The pinned suite has exactly this many charts without scripts or
  // delays: fewer means charts were lost on the way (a missing file, a
  // parse failure of the script), more that the selection changed.
  constexpr int kSelectedCharts = 100;
  if (selected != kSelectedCharts) {
    std::cout << "expected " << kSelectedCharts << " selected charts, found " << selected << "\n";
    return 1;
  }
  return problems == 0 ? 0 : 1;
}
