#!/usr/bin/env bash
# Says whether this machine's kernel runs 32-bit x86 programs (IA-32 emulation), which 32-bit
# Wine needs: runs a tiny static i386 program that only exits with status 42. Exit status 0
# when it ran; otherwise 1, with the reason on one line of standard output.
set -uo pipefail

# ELF header: 32-bit, little-endian, executable, i386, entry 0x08048054, one program header.
elf='\x7fELF\x01\x01\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00'
elf+='\x02\x00\x03\x00\x01\x00\x00\x00\x54\x80\x04\x08\x34\x00\x00\x00\x00\x00\x00\x00'
elf+='\x00\x00\x00\x00\x34\x00\x20\x00\x01\x00\x00\x00\x00\x00\x00\x00'
# Program header: the whole file (96 bytes) loaded at 0x08048000, readable and executable.
elf+='\x01\x00\x00\x00\x00\x00\x00\x00\x00\x80\x04\x08\x00\x80\x04\x08'
elf+='\x60\x00\x00\x00\x60\x00\x00\x00\x05\x00\x00\x00\x00\x10\x00\x00'
# Code: mov ebx, 42; mov eax, 1 (exit); int 0x80.
elf+='\xbb\x2a\x00\x00\x00\xb8\x01\x00\x00\x00\xcd\x80'

# try <folder>: runs the probe from there; sets `message` to what the attempt said.
try() {
    local folder probe status
    folder=$(mktemp -d "$1/brantis-ia32-probe.XXXXXX" 2>/dev/null) || {
        message="cannot write a probe to $1"
        return 2
    }
    probe=$folder/probe
    printf "$elf" >"$probe" && chmod +x "$probe"
    message=$("$probe" 2>&1)
    status=$?
    rm -rf "$folder"
    [ "$status" -eq 42 ] && return 0
    case "$message" in
    *"Exec format error"*) message="the kernel cannot run 32-bit programs (no IA-32 emulation)" ;;
    *"Permission denied"*) return 2 ;; # a folder mounted noexec: try another
    *) message="a 32-bit test program did not run (exit status $status${message:+: $message})" ;;
    esac
    return 1
}

message=
for folder in "${TMPDIR:-/tmp}" "${HOME:-/root}" "$PWD"; do
    try "$folder"
    case $? in
    0) exit 0 ;;
    1) echo "$message"; exit 1 ;;
    esac
done
echo "could not run a 32-bit test program: ${message:-no folder allows running programs}"
exit 1
