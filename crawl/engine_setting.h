// The engine a crawl asks: named by the first line of data\engine.txt when the user wrote one,
// else by the build's constant. The file is read at every start of a crawl and never written.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "text/text.h"

namespace kw {

// A search engine: its host (a name or address, with ":port" when one was given), asked over
// https or plain http.
struct Engine {
  bool https = false;
  Text host;
};

// What a first line says.
struct EngineLine {
  enum class Kind { Empty, Engine, Invalid };
  Kind kind = Kind::Empty;
  Engine engine;  // for Kind::Engine
  // For Kind::Invalid: what is wrong, in GBK, to follow the words naming the line ("第一行...").
  Text problem;
};

// Reads the engine from the text of an engine file: its first line (up to LF, a CR before it
// dropped) after a UTF-8 byte-order mark, without the blanks around it. It is "host",
// "host:port" or either after "http://" or "https://" (a single "/" after the host is allowed).
EngineLine ParseEngineLine(std::string_view text);

// The text of an engine file as ParseEngineLine takes it, from the bytes read of its start: UTF-16
// after its byte-order mark (either order), up to the first line's end, its ASCII as it stands and
// every other character as a byte 0x80; else the bytes up to the first NUL or 0x1A. Nothing when
// the first line is in no encoding the tool can read: a NUL with text after it (UTF-16 without its
// mark), or bytes that are neither UTF-8 nor GBK.
std::optional<std::string> EngineFileText(std::string_view bytes);

// The engine a crawl starts with, or the status that tells why it does not start.
struct EngineChoice {
  bool ok = false;
  Engine engine;
  Text status;  // when not ok: names the file (or the build's constant) and what is wrong
};

// The engine the first line of the file at path names; the one fallbackLine names (the build's
// constant) when path is empty, there is no such file or its first line is empty. Only the file's
// start is read (64 KiB), whatever its size. Its text is UTF-16 with a byte-order mark (either
// order), or bytes in ASCII, GBK or UTF-8 (with or without its mark); any other first line stops
// the crawl with a status saying that the file's encoding can't be told.
EngineChoice ChooseEngine(const Text& path, const Text& fallbackLine);

}  // namespace kw
