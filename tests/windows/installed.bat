@echo off
rem Run once the installer has run, from a folder that holds none of the programs: each is found by
rem name on the system PATH that the installer set, and answers with its ERRORLEVEL. A program not
rem found gives 9009, which no test below takes for its level.
setlocal
set failed=0
if exist exitset.exe call :fail "the current folder holds the programs"

call :expect 7 "exitset 7"
call :expect 0 "vidkind /Q"
call :expect 1 "timegate /X"
call :expect 1 "dayclock /X"
call :expect 1 "chapdir"
call :expect 1 "revlines"
call :expect 1 "flagmod"
call :expect 1 "ebctext NOSUCH.DOC"
dayclock installed /T /D >said.txt 2>nul
set /p said=<said.txt
if not "%said%"=="installed " call :fail "dayclock wrote [%said%]"
del said.txt

echo %failed% failed
if %failed% gtr 0 exit /b 1
exit /b 0

rem :expect LEVEL "COMMAND": runs the command and checks that ERRORLEVEL is exactly LEVEL.
:expect
set /a next=%1+1
%~2 >nul 2>nul
if errorlevel %1 if not errorlevel %next% goto :eof
call :fail "%~2: ERRORLEVEL %errorlevel%, not %1"
goto :eof

:fail
echo FAILED: %~1
set /a failed+=1
goto :eof
