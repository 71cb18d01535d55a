// demo-engine: a stand-in search engine on 127.0.0.1 so the tool can be tried offline. It answers
// /web?query=<keyword> for any keyword with a GBK result page whose related-searches table lists
// the keyword combined with common modifiers. It is a peer for trying the tool, not part of it.
//
//   demo-engine [--port N] [--run PROGRAM]
// The port is 18931 unless given. It ends on SIGINT or SIGTERM (Ctrl+C or the console's closing
// on Windows), or with --run once PROGRAM, started by the engine, has ended.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <system_error>

#include "demo/demo_pages.h"
#include "demo/engine_life.h"
#include "demo/loopback_server.h"

namespace {

int Usage() {
  std::fprintf(stderr,
               "usage: demo-engine [--port N] [--run PROGRAM]   (N from 1 to 65535, default "
               "18931)\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  long port = 18931;
  const char* program = nullptr;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--port") == 0 && i + 1 < argc) {
      char* end = nullptr;
      port = std::strtol(argv[++i], &end, 10);
      if (*argv[i] == '\0' || *end != '\0' || port < 1 || port > 65535) return Usage();
    } else if (std::strcmp(argv[i], "--run") == 0 && i + 1 < argc && *argv[i + 1] != '\0') {
      program = argv[++i];
    } else {
      return Usage();
    }
  }

  kw::PrepareForEnd();
  int status = 0;

  try {
    kw::LoopbackServer server(
        [](const kw::LoopbackServer::Request& request) {
          kw::LoopbackServer::Reply reply;
          reply.bytes = kw::DemoResponse(request.target);
          return reply;
        },
        static_cast<uint16_t>(port));
    std::printf("demo-engine: serving http://%s/web?query=...\n", server.host().c_str());
    std::fflush(stdout);
    if (program) {
      status = kw::RunToEnd(program) < 0 ? 1 : 0;
      if (status != 0) std::fprintf(stderr, "demo-engine: can't start %s\n", program);
    } else {
      kw::WaitForEnd();
    }
    server.Stop();
  } catch (const std::system_error& error) {
    std::fprintf(stderr, "demo-engine: can't listen on 127.0.0.1:%ld: %s\n", port,
                 error.code().message().c_str());
    return 1;
  }
  return status;
}
