#include "app/demo_engine_start.h"

#include <thread>

#include "app/tied_child.h"
#include "text/gbk.h"

namespace kw {

namespace {

// The port of a loopback engine host ("127.0.0.1:18931", "localhost:18931"); empty otherwise.
std::string LoopbackPort(const Text& engineHost) {
  const size_t colon = engineHost.rfind(':');
  if (colon == Text::npos) return {};
  const Text host = engineHost.substr(0, colon);
  const Text port = engineHost.substr(colon + 1);
  if (host != "127.0.0.1" && host != "localhost") return {};
  if (port.empty() || port.size() > 5 || port.find_first_not_of("0123456789") != Text::npos)
    return {};
  return port;
}

}  // namespace

void StartDemoEngine(const Text& engineHost, std::function<void(const Text& note)> tell) {
  const std::string port = LoopbackPort(engineHost);
  std::shared_ptr<TiedChild> engine;
  if (!port.empty()) engine = StartTiedChild("demo-engine", {"--port", port});
  // The engine's first line says whether it serves; the rest of its output is read and dropped
  // until it ends, so it never waits on a full pipe.
  std::thread([engine, port, engineHost, tell = std::move(tell)] {
    if (port.empty()) {
      tell(Gbk("这个版本的工具询问的搜索引擎是 ") + engineHost +
           Gbk("，不在本机上：示范搜索引擎没有启动。"));
      return;
    }
    if (!engine) {
      tell(
          Gbk("示范搜索引擎没能启动：工具的文件夹里找不到 demo-engine，或者它无法运行。\r\n\r\n"
              "抓取将得不到结果。"));
      return;
    }
    std::string output;
    bool serving = false;
    while (engine->Read(output)) {
      if (!serving && output.find("serving") != std::string::npos) serving = true;
      if (serving) output.clear();
    }
    if (!serving) {
      tell(Gbk("示范搜索引擎没能在 127.0.0.1:") + port +
           Gbk(" 上接收请求：这个端口已被别的程序占用。\r\n\r\n"
               "如果占用它的不是另一个示范搜索引擎，抓取将得不到结果。"));
    }
  }).detach();
}

}  // namespace kw
