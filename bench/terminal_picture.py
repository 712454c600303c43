#!/usr/bin/env python3
"""Runs one program on a pseudo-terminal of 80 by 25 and prints what the terminal ends with.

  terminal_picture.py plain|ansi PROGRAM [ARGUMENT]...

plain: TERM=dumb, and what is printed is the bytes the program sent, as they are: a terminal that
cannot move its cursor shows them in their order. ansi: TERM=xterm-256color, and what is printed is
the picture those bytes make on a small emulator of the sequences the suite sends (the lines that
scrolled off, then the screen's rows, each cell with its colours, then the cursor), so that two
builds that draw the same picture with different bytes compare the same. The program gets no keys;
one still running after 20 seconds is stopped, and that is printed too.
"""
import os, pty, re, select, signal, sys, time

mode, program = sys.argv[1], sys.argv[2:]
columns, rows = 80, 25
pid, fd = pty.fork()
if pid == 0:
    import fcntl, struct, termios
    fcntl.ioctl(0, termios.TIOCSWINSZ, struct.pack("HHHH", rows, columns, 0, 0))
    os.environ["TERM"] = "dumb" if mode == "plain" else "xterm-256color"
    for name in ("NO_COLOR", "COLORTERM"):
        os.environ.pop(name, None)
    os.execv(program[0], program)
output = bytearray()
deadline = time.monotonic() + 20
stopped = False
while True:
    left = deadline - time.monotonic()
    if left <= 0:
        os.kill(pid, signal.SIGKILL)
        stopped = True
        left = 1
    ready, _, _ = select.select([fd], [], [], left)
    if not ready:
        continue
    try:
        piece = os.read(fd, 65536)
    except OSError:
        break
    if not piece:
        break
    output += piece
_, status = os.waitpid(pid, 0)
code = os.waitstatus_to_exitcode(status)
out = sys.stdout.buffer
out.write(f"exit {code}{' (stopped)' if stopped else ''}\n".encode())
if mode == "plain":
    out.write(bytes(output))
    sys.exit(0)

# The emulator: cells of (character, attributes); a blank shows only its background.
blank_attributes = ()
screen = [[(" ", blank_attributes)] * columns for _ in range(rows)]
history = []
row, column, wrap, visible, attributes = rows - 1, 0, False, True, ()


def background(attrs):
    return tuple(a for a in attrs if a.startswith("4") and len(a) == 2)


def cell(character, attrs):
    return (" ", background(attrs)) if character == " " else (character, attrs)


def line_feed():
    global row
    if row < rows - 1:
        row += 1
        return
    history.append(screen.pop(0))
    screen.append([cell(" ", attributes)] * columns)


text = output.decode("utf-8", "replace")
at = 0
sequence = re.compile(r"\x1b\[(\??)([0-9;]*)([A-Za-z])")
while at < len(text):
    character = text[at]
    if character == "\x1b":
        match = sequence.match(text, at)
        if not match:
            screen[row][column] = ("ESC", ())
            at += 1
            continue
        at = match.end()
        private, parameters, final = match.groups()
        numbers = [int(p) if p else 0 for p in parameters.split(";")] if parameters else []
        count = max(numbers[0], 1) if numbers else 1
        if private:
            if parameters == "25":
                visible = final == "h"
            continue
        if final in "ABCD":
            wrap = False
        if final == "A":
            row = max(0, row - count)
        elif final == "B":
            row = min(rows - 1, row + count)
        elif final == "C":
            column = min(columns - 1, column + count)
        elif final == "D":
            column = max(0, column - count)
        elif final == "H":
            row = column = 0
            wrap = False
        elif final == "K":
            start = 0 if numbers and numbers[0] == 2 else column
            for c in range(start, columns):
                screen[row][c] = cell(" ", attributes)
        elif final == "J":
            wholly = numbers and numbers[0] == 2
            for r in range(0 if wholly else row, rows):
                for c in range(0 if wholly or r > row else column, columns):
                    screen[r][c] = cell(" ", attributes)
        elif final == "m":
            attributes = tuple(str(n) for n in numbers if n != 0)
        else:
            screen[row][column] = ("CSI" + parameters + final, ())
        continue
    at += 1
    if character == "\r":
        column, wrap = 0, False
    elif character == "\n":
        line_feed()
        wrap = False
    elif character == "\b":
        column, wrap = max(0, column - 1), False
    elif character == "\a":
        pass
    else:
        if wrap:
            column, wrap = 0, False
            line_feed()
        screen[row][column] = cell(character, attributes)
        if column == columns - 1:
            wrap = True
        else:
            column += 1


def show(cells):
    shown = []
    for character, attrs in cells:
        shown.append(character if not attrs else f"{character}[{','.join(attrs)}]")
    return "".join(shown).rstrip(" ")


for line in history:
    out.write(("H " + show(line) + "\n").encode())
for line in screen:
    out.write(("S " + show(line) + "\n").encode())
out.write(f"cursor {row} {column} {'shown' if visible else 'hidden'}\n".encode())
