#!/usr/bin/env bash
# The 32-bit Windows programs as users get them: they import system DLLs only (the compiler's
# runtime, zlib and the thread library are linked in), vrk.exe is a window program without a
# console, and all are 32-bit x86 with SSE2 arithmetic.
set -euo pipefail
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

build="$PWD/build/win32"
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-i686.cmake \
  >"$work/configure.log" 2>&1 || { tail -n 20 "$work/configure.log" >&2; fail "cannot configure the 32-bit build"; }
cmake --build "$build" -j "$(nproc)" --target vrk vrkimg vrk-render >"$work/build.log" 2>&1 ||
  { grep -E -A5 'error|FAILED' "$work/build.log" | head -n 40 >&2; fail "the 32-bit build failed"; }

system_dlls=" kernel32.dll user32.dll gdi32.dll opengl32.dll glu32.dll winmm.dll msacm32.dll msvcrt.dll advapi32.dll "
for program in vrk vrkimg vrk-render; do
  exe="$build/$program.exe"
  i686-w64-mingw32-objdump -p "$exe" >"$work/$program.txt" || fail "$exe is no Windows program"
  grep -q 'file format pei-i386' "$work/$program.txt" || fail "$program.exe is not a 32-bit x86 program"
  imports=$(awk '/DLL Name:/ { print tolower($3) }' "$work/$program.txt" | sort -u)
  [ -n "$imports" ] || fail "$program.exe imports nothing: the table was not read"
  for dll in $imports; do
    [[ "$system_dlls" == *" $dll "* ]] || fail "$program.exe imports $dll, which Windows does not bring"
  done
  echo "$program.exe: $(stat -c %s "$exe") bytes, imports $(echo $imports)"
done
grep -q 'Subsystem.*(Windows GUI)' "$work/vrk.txt" || fail "vrk.exe is not a window program (it would open a console)"
# Calls newer than the oldest Windows the demo runs on are looked up at run time: imported by
# name, they would keep vrk.exe from starting there.
for call in CreateWaitableTimerExW wglSwapIntervalEXT; do
  ! grep -q -w "$call" "$work/vrk.txt" || fail "vrk.exe imports $call by name"
done
# The 1 ms timer grain asked of the system is given back.
grep -q -w timeBeginPeriod "$work/vrk.txt" && grep -q -w timeEndPeriod "$work/vrk.txt" ||
  fail "vrk.exe asks for the 1 ms timer grain without giving it back (timeBeginPeriod without timeEndPeriod)"
# The demo's motion in SSE2 registers, as on x86-64: arithmetic on the x87 stack rounds to
# other floats. (x87 loads and stores remain where the 32-bit calling convention returns a
# float on that stack.)
x87='\s(fmul|fmuls|fmull|fmulp|fadd|fadds|faddl|faddp|fsub|fsubs|fsubl|fsubp|fsubr|fsubrp|fdiv|fdivs|fdivl|fdivp|fdivr|fdivrp)\s'
: >"$work/all-code.txt"
for object in "$build"/CMakeFiles/vrkcore.dir/scene/*.obj "$build"/CMakeFiles/vrkcore.dir/text/*.obj; do
  i686-w64-mingw32-objdump -d "$object" >"$work/code.txt"
  ! grep -q -E "$x87" "$work/code.txt" || fail "$(basename "$object") computes on the x87 stack"
  cat "$work/code.txt" >>"$work/all-code.txt"
done
grep -q -E '\s(mulss|addss)\s' "$work/all-code.txt" || fail "no SSE arithmetic in the scene's and the text's code"
echo "1 passed, 0 failed"
