@echo off
rem Calls each program the way an old batch file does and branches on its ERRORLEVEL. Run from the
rem folder of the .exe files, with the clock at 09:05:03 on Saturday 8 May 2004.
setlocal
set passed=0
set failed=0

call :expect 0 "exitset 0"
call :expect 44 "exitset 300"
call :expect 255 "exitset abc"
call :expect 1 "exitset"
call :expect 1 "timegate T9:00"
call :expect 2 "timegate SATURDAY"
call :expect 0 "timegate FRIDAY"
call :expect 2 "timegate D8/5/104 T9:05:03:07"
call :expect 1 "timegate /X"
call :expect 0 "vidkind /Q"
call :expect 0 "dayclock /S"
call :expect 1 "dayclock /X"
call :expect 1 "chapdir"
call :expect 1 "flagmod"
call :expect 1 "revlines"
call :expect 1 "revlines NOSUCH.TXT"
call :expect 1 "ebctext NOSUCH.DOC"

rem The classic form: the highest level first, each test meaning "at least".
timegate T9:00 >nul 2>nul
if errorlevel 2 goto equal
if errorlevel 1 goto reached
call :fail "timegate T9:00 went to not reached"
goto afterGate
:equal
call :fail "timegate T9:00 went to equal"
goto afterGate
:reached
call :pass
:afterGate

rem Standard output redirected to a file, read back by the batch file.
dayclock /S >clock.txt 2>nul
set /p clock=<clock.txt
if "%clock%"==" 9:05am -  8/ 5/04" (call :pass) else (call :fail "dayclock /S wrote [%clock%]")
echo first>lines.txt
echo second>>lines.txt
revlines lines.txt >reversed.txt 2>nul
find "second" reversed.txt >nul
if errorlevel 1 (call :fail "revlines wrote no second line") else (call :pass)
del clock.txt lines.txt reversed.txt

echo %passed% passed, %failed% failed
if %failed% gtr 0 exit /b 1
exit /b 0

rem :expect LEVEL "COMMAND": runs the command and checks that ERRORLEVEL is exactly LEVEL.
:expect
set /a next=%1+1
%~2 >nul 2>nul
if errorlevel %1 if not errorlevel %next% goto expectOk
call :fail "%~2: ERRORLEVEL %errorlevel%, not %1"
goto :eof
:expectOk
call :pass
goto :eof

:pass
set /a passed+=1
goto :eof

:fail
echo FAILED: %~1
set /a failed+=1
goto :eof
