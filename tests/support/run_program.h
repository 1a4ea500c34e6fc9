// Runs a shell command for an end-to-end test, with its stderr kept.
#pragma once

#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

namespace qv::test {

struct ProgramRun {
  int exit_code = -1;  // the command's exit status, or -1 if it did not exit
  std::string err;     // what it wrote to stderr
};

// Runs `command` through the shell with stderr captured in `err_path`. A
// sanitizer build's leak check at exit can crash in its own thread stopper,
// now and then, on a run that did nothing wrong; such a run is made once
// more. A leak report, or any other failure, is returned as it is.
inline ProgramRun RunProgram(const std::string& command, const std::string& err_path) {
  ProgramRun run;
  for (int attempt = 0; attempt < 2; ++attempt) {
    const int status = std::system((command + " 2>'" + err_path + "'").c_str());
    run.exit_code = (status != -1 && WIFEXITED(status)) ? WEXITSTATUS(status) : -1;
    std::ifstream in(err_path);
    run.err.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    const bool tracer_crashed =
        run.exit_code != 0 && run.err.find("Tracer caught signal") != std::string::npos &&
        run.err.find("LeakSanitizer has encountered a fatal error") != std::string::npos;
    if (!tracer_crashed) break;
    std::fprintf(stderr, "note: the leak checker's thread stopper crashed; running once more\n");
  }
  return run;
}

}  // namespace qv::test
