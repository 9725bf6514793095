// Runs the built `plenvik` binary as a child process, for end-to-end tests.
#pragma once
#include <fcntl.h>
#include <pty.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace test {

struct Run {
  int status = -1;  // exit status, or -1 when it did not exit normally
  std::string out;
  std::string err;
};

inline std::string binary_dir() {
  const char* dir = std::getenv("PLENVIK_BINARY_DIR");
  return dir != nullptr ? dir : ".";
}

inline std::string source_dir() {
  const char* dir = std::getenv("PLENVIK_SOURCE_DIR");
  return dir != nullptr ? dir : ".";
}

inline std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

inline void write_file(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

inline bool exists(const std::string& path) {
  struct stat info;
  return ::stat(path.c_str(), &info) == 0;
}

// A fresh folder under the temporary folder: TMPDIR's when it is set (scripts/mutants
// gives each worker one of its own, emptied after each mutant), else /tmp.
inline std::string temp_folder() {
  const std::string where = std::filesystem::temp_directory_path().string();
  std::string pattern = where + "/plenvik-test-XXXXXX";
  char* made = ::mkdtemp(pattern.data());
  return made != nullptr ? made : where;
}

struct RunOptions {
  std::string input;       // standard input
  std::string in_path;     // standard input from this file instead of `input`
  std::string cwd;         // working folder, empty for the current one
  bool no_display = true;  // drop DISPLAY and WAYLAND_DISPLAY so no window can open
  std::vector<std::string> environment;  // "NAME=VALUE" to set, "NAME" to unset
  std::string out_path;    // standard output goes here instead of being collected
  std::string err_path;    // standard error goes here instead of being collected
  bool err_terminal = false;  // standard error is a terminal (a pseudo-terminal), collected
  std::string binary;         // a copy of the program to run instead of the built one
};

// Runs `plenvik ARGS...` with standard input `input`; collects its output.
inline Run run_plenvik(const std::vector<std::string>& args, const RunOptions& options = {}) {
  const std::string folder = temp_folder();
  const std::string in_path = folder + "/stdin";
  const std::string out_path = options.out_path.empty() ? folder + "/stdout" : options.out_path;
  const std::string err_path = options.err_path.empty() ? folder + "/stderr" : options.err_path;
  write_file(in_path, options.input);
  const std::string binary = options.binary.empty() ? binary_dir() + "/plenvik" : options.binary;
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(binary.c_str()));
  for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);

  Run run;
  int terminal = -1, terminal_side = -1;
  if (options.err_terminal && ::openpty(&terminal, &terminal_side, nullptr, nullptr, nullptr) != 0) {
    return run;
  }
  const pid_t child = ::fork();
  if (child == 0) {
    const int in = ::open((options.in_path.empty() ? in_path : options.in_path).c_str(), O_RDONLY);
    const int out = ::open(out_path.c_str(), O_WRONLY | O_CREAT | (options.out_path.empty() ? O_TRUNC : 0), 0644);
    const int err = ::open(err_path.c_str(), O_WRONLY | O_CREAT | (options.err_path.empty() ? O_TRUNC : 0), 0644);
    if (in < 0 || out < 0 || err < 0) ::_exit(126);
    ::dup2(in, 0);
    ::dup2(out, 1);
    ::dup2(options.err_terminal ? terminal_side : err, 2);
    if (!options.cwd.empty() && ::chdir(options.cwd.c_str()) != 0) ::_exit(126);
    if (options.no_display) {
      ::unsetenv("DISPLAY");
      ::unsetenv("WAYLAND_DISPLAY");
    }
    for (const std::string& entry : options.environment) {
      const std::size_t equals = entry.find('=');
      if (equals == std::string::npos) {
        ::unsetenv(entry.c_str());
      } else {
        ::setenv(entry.substr(0, equals).c_str(), entry.substr(equals + 1).c_str(), 1);
      }
    }
    ::execv(binary.c_str(), argv.data());
    ::_exit(127);
  }
  if (options.err_terminal) ::close(terminal_side);
  int status = 0;
  if (child > 0 && ::waitpid(child, &status, 0) == child && WIFEXITED(status)) {
    run.status = WEXITSTATUS(status);
  }
  if (options.err_terminal) {
    // What the child wrote waits in the terminal; the end reads as EIO once it is gone.
    char buffer[4096];
    for (ssize_t got; (got = ::read(terminal, buffer, sizeof buffer)) > 0;) run.err.append(buffer, got);
    ::close(terminal);
  }
  if (options.out_path.empty()) run.out = read_file(out_path);
  if (options.err_path.empty() && !options.err_terminal) run.err = read_file(err_path);
  ::unlink(in_path.c_str());
  if (options.out_path.empty()) ::unlink(out_path.c_str());
  if (options.err_path.empty()) ::unlink(err_path.c_str());
  ::rmdir(folder.c_str());
  return run;
}

inline std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> result;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) result.push_back(line);
  return result;
}

}  // namespace test
