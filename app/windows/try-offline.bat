@echo off
rem Tries the tool offline: the demo search engine answers on 127.0.0.1:18931 for as long as
rem the tool is open, and ends with it.
cd /d "%~dp0"
start "demo-engine" /min demo-engine.exe --run keyword-crawler.exe
