#!/usr/bin/env bash
# The Windows release under wine crawls an https engine that data\engine.txt names: the zip is
# unpacked into a new folder, a test CA and a server certificate it signed are made, an https
# engine on 127.0.0.1 (openssl s_server on the Linux side, serving a result page per keyword)
# runs with that certificate, and the tool, trusting the test CA through SSL_CERT_FILE, is started
# and crawls two seeds at depth 1 from https://localhost:<port>. Checked: data\jg-1.txt holds the
# keywords of both pages. Then the same with a self-signed certificate: the crawl completes without
# a keyword, the file empty.
# The engine is named localhost: curl's own check of a certificate against a CA file (which
# SSL_CERT_FILE makes) matches the host against the certificate's DNS names only. Each page is a
# whole response with its length, as an engine sends it: wine's Schannel does not report the
# server's TLS close, so a body that ends only with the connection would wait for the time-out.
#   bash app/tests/windows_https_test.sh ZIP WINE
# WINEPREFIX and the other wine settings come from the caller (scripts/windows test).
set -euo pipefail
zip=$(realpath "$1")
wine=$2
work=$(mktemp -d /tmp/kw-windows-https.XXXXXX)
source "$(dirname "$0")/wine_session.sh"

cd "$work"
unzip -q "$zip"
home=$(echo "$work"/keyword-crawler-*-win64)
data=$home/data
gbk() { printf '%s' "$1" | iconv -f UTF-8 -t GBK; }
sed -i '1s/.*/1\r/; 2s/.*/1000\r/' "$data/vexlo.txt"
printf '%s\r\n%s\r\n' "$(gbk 手机)" apple >"$data/zz-1.txt"

# The test CA, a server certificate it signed for 127.0.0.1, and a self-signed one.
openssl req -x509 -newkey rsa:2048 -nodes -keyout ca.key -out ca.pem -days 2 \
  -subj "/CN=Keyword Crawler test CA" -addext "basicConstraints=critical,CA:TRUE" \
  -addext "keyUsage=critical,keyCertSign,cRLSign" 2>/dev/null
openssl req -newkey rsa:2048 -nodes -keyout server.key -out server.csr -subj "/CN=127.0.0.1" \
  2>/dev/null
printf '%s\n' "subjectAltName=IP:127.0.0.1,DNS:localhost" "basicConstraints=critical,CA:FALSE" \
  "extendedKeyUsage=serverAuth" >server.ext
openssl x509 -req -in server.csr -CA ca.pem -CAkey ca.key -CAcreateserial -days 2 \
  -extfile server.ext -out server.pem 2>/dev/null
openssl req -x509 -newkey rsa:2048 -nodes -keyout self.key -out self.pem -days 2 \
  -subj "/CN=localhost" -addext "subjectAltName=DNS:localhost,IP:127.0.0.1" 2>/dev/null

# The engine's responses, one file per request target (s_server -HTTP sends ./web?query=<keyword>
# as it stands, head and all).
mkdir pages
page() {
  local body
  body=$({ printf '<html><body><table><caption>%s</caption><tr>' "$(gbk 相关搜索)"
    for k in "${@:2}"; do printf '<td><a href="/web?query=x">%s</a></td>' "$(gbk "$k")"; done
    printf '</tr></table></body></html>'; })
  printf 'HTTP/1.0 200 OK\r\nContent-Type: text/html\r\nContent-Length: %s\r\n\r\n%s' \
    "$(printf '%s' "$body" | wc -c)" "$body" >"pages/web?query=$1"
}
page "$(gbk 手机)" 手机价格 手机壳
page apple "apple watch" "apple 官网"

# Starts the https engine with certificate $1 and key $2; sets $port.
start_engine() {
  (cd pages && exec openssl s_server -accept 127.0.0.1:0 -HTTP -cert "../$1" -key "../$2" \
    >"$work/engine-$1.log" 2>&1) &
  pids+=($!)
  wait_for 20 "grep -q '^ACCEPT' '$work/engine-$1.log'" || { echo "s_server did not start" >&2; exit 1; }
  port=$(sed -n 's/^ACCEPT .*:\([0-9]*\)$/\1/p' "$work/engine-$1.log" | head -1)
}

start_display
export SSL_CERT_FILE
SSL_CERT_FILE="Z:$(tr / '\\' <<<"$work/ca.pem")" # wine's Z: is the Linux root

# Crawls once with the engine named by engine.txt; leaves the result file's bytes in $work/$1.
crawl() {
  (cd "$home" && exec "$wine" keyword-crawler.exe >"$work/tool-$1.log" 2>&1) &
  local tool=$!
  pids+=($tool)
  wait_for 90 "xdotool search --onlyvisible --name '览川' >/dev/null" ||
    { echo "the main window did not show" >&2; cat "$work/tool-$1.log" >&2; exit 1; }
  local window
  window=$(xdotool search --onlyvisible --name '览川' | head -1)
  sleep 2
  xdotool mousemove --window "$window" 326 338 click 1 # 开始抓取
  wait_for 120 "xdotool search --onlyvisible --name '当前抓取工作完成' >/dev/null" ||
    { echo "the crawl did not end" >&2; }
  screenshot "$work/$1.png"
  local message
  message=$(xdotool search --onlyvisible --name '当前抓取工作完成' | head -1 || true)
  [ -z "$message" ] || press "$message" Return
  sleep 1
  press "$window" Escape
  wait_for 60 "! kill -0 $tool" || kill "$tool" 2>/dev/null || true
  cp "$data/jg-1.txt" "$work/$1"
}

start_engine server.pem server.key
printf 'https://localhost:%s\r\n' "$port" >"$data/engine.txt"
crawl trusted
check "the https engine's keywords are in data\\jg-1.txt" \
  "[ \"\$(iconv -f GBK -t UTF-8 '$work/trusted')\" = \"\$(printf '手机价格\\r\\n手机壳\\r\\napple watch\\r\\napple 官网\\r\\n')\" ]"

start_engine self.pem self.key
printf 'https://localhost:%s\r\n' "$port" >"$data/engine.txt"
crawl untrusted
check "a self-signed certificate gives no keyword" "[ ! -s '$work/untrusted' ]"
[ -z "${KW_KEEP_SHOTS:-}" ] || cp "$work"/*.png "$KW_KEEP_SHOTS"/ 2>/dev/null || true
echo "windows https test: $passed passed, $failed failed"
[ $failed -eq 0 ]
