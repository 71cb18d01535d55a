@echo off
rem Tries the tool offline: the tool starts the demo search engine (demo-engine.exe) on
rem 127.0.0.1:18931 beside it, without a window of its own, and the engine ends with the tool.
rem Started again while the tool is open, it brings the open tool forward.
cd /d "%~dp0"
start "" keyword-crawler.exe --demo-engine
