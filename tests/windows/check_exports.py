#!/usr/bin/env python3
"""Checks a driver DLL's export table, as objdump -p reads it from the file itself: exactly
the interface's 39 undecorated names, each at its fixed ordinal, and nothing else.

Usage: check_exports.py [--stdcall] <objdump> <dll> [expected DLL name]

--stdcall (32-bit DLLs): each export must also lead to the stdcall function of its name
and argument size, read from the DLL's symbol table.
"""
import re
import subprocess
import sys

# The interface's export table: name and ordinal.
EXPORTS = {
    "pl_buf_get_img_handle": 1, "pl_buf_get_img_size": 2, "pl_buf_get_img_ptr": 3,
    "pl_buf_free": 4, "pl_buf_alloc": 5, "pl_buf_uninit": 6, "pl_buf_init": 7,
    "pl_exp_finish_seq": 8, "pl_exp_unlock_oldest_frame": 9, "pl_exp_get_oldest_frame": 10,
    "pl_exp_get_latest_frame": 11, "pl_exp_stop_cont": 12, "pl_exp_start_cont": 13,
    "pl_exp_set_cont_mode": 14, "pl_exp_setup_cont": 15, "pl_exp_start_seq": 16,
    "pl_exp_setup_seq": 17, "pl_exp_get_driver_buffer": 18, "pl_exp_uninit_seq": 19,
    "pl_exp_init_seq": 20, "pl_enum_str_length": 21, "pl_get_enum_param": 22,
    "pl_set_param": 23, "pl_get_param": 24, "pl_kevra_uninit": 25, "pl_kevra_init": 26,
    "pl_kevra_get_ver": 27, "pl_error_message": 28, "pl_error_code": 29,
    "pl_exp_check_status": 30, "pl_exp_check_cont_status": 31, "pl_exp_abort": 32,
    "pl_ddi_get_ver": 33, "pl_cam_open": 34, "pl_cam_get_total": 35, "pl_cam_get_name": 36,
    "pl_cam_get_diags": 37, "pl_cam_close": 38, "pl_cam_check": 39,
}


# 32-bit stack slots each export takes; the 32-bit build's functions are stdcall, so the
# compiler names each one _<name>@<4 x slots>, and that symbol must sit at the export.
ARGUMENT_SLOTS = {
    "pl_kevra_init": 0, "pl_kevra_uninit": 0, "pl_kevra_get_ver": 1, "pl_ddi_get_ver": 1,
    "pl_cam_get_total": 1, "pl_cam_get_name": 2, "pl_cam_open": 3, "pl_cam_close": 1,
    "pl_cam_check": 1, "pl_cam_get_diags": 1, "pl_error_code": 0, "pl_error_message": 2,
    "pl_get_param": 4, "pl_set_param": 3, "pl_get_enum_param": 6, "pl_enum_str_length": 4,
    "pl_exp_init_seq": 0, "pl_exp_uninit_seq": 0, "pl_exp_setup_seq": 7,
    "pl_exp_start_seq": 2, "pl_exp_check_status": 3, "pl_exp_abort": 2,
    "pl_exp_finish_seq": 3, "pl_exp_get_driver_buffer": 3, "pl_exp_setup_cont": 7,
    "pl_exp_set_cont_mode": 2, "pl_exp_start_cont": 3, "pl_exp_stop_cont": 2,
    "pl_exp_check_cont_status": 4, "pl_exp_get_latest_frame": 2,
    "pl_exp_get_oldest_frame": 2, "pl_exp_unlock_oldest_frame": 1, "pl_buf_init": 0,
    "pl_buf_uninit": 0, "pl_buf_alloc": 5, "pl_buf_free": 1, "pl_buf_get_img_ptr": 2,
    "pl_buf_get_img_size": 3, "pl_buf_get_img_handle": 4,
}


def read_export_table(text):
    """(DLL name, ordinal base, address-table size, {name: ordinal}, {ordinal: RVA}) from
    objdump -p."""
    section = text.split("The Export Tables", 1)
    if len(section) != 2:
        raise ValueError("the DLL has no export table")
    body = section[1].split("The Function Table", 1)[0]
    dll = re.search(r"^Name\s+[0-9a-fA-F]+\s+(\S+)", body, re.M)
    base = re.search(r"^Ordinal Base\s+(\d+)", body, re.M)
    size = re.search(r"Export Address Table\s+([0-9a-fA-F]+)$", body, re.M)
    if not (dll and base and size):
        raise ValueError("objdump's export table lacks its name, ordinal base or size")
    base = int(base.group(1))
    names = {}
    pointers = body.split("[Ordinal/Name Pointer] Table", 1)
    if len(pointers) == 2:
        # "[  25] pl_kevra_init", or "[  25] +base[  26] pl_kevra_init" in newer binutils.
        for match in re.finditer(r"^\s*\[\s*(\d+)\]\s+(?:\+base\[\s*(\d+)\]\s+)?(\S+)\s*$",
                                 pointers[1], re.M):
            index, ordinal, name = match.groups()
            ordinal = int(ordinal) if ordinal else base + int(index)
            if name in names:
                raise ValueError(f"{name} is exported twice")
            names[name] = ordinal
    addresses = {int(ordinal): int(rva, 16) for ordinal, rva in re.findall(
        r"\+base\[\s*(\d+)\]\s+([0-9a-fA-F]+)\s+Export RVA", body)}
    return dll.group(1), base, int(size.group(1), 16), names, addresses


def read_symbol_addresses(sections_text, symbols_text, image_base):
    """{symbol: RVA} of the DLL's functions from objdump -h and objdump -t."""
    sections = {int(index): int(vma, 16) for index, vma in re.findall(
        r"^\s*(\d+)\s+\S+\s+[0-9a-fA-F]+\s+([0-9a-fA-F]+)\s", sections_text, re.M)}
    symbols = {}
    # "[262](sec  1)(fl 0x00)(ty   20)(scl   2) (nx 0) 0x00001be0 _pl_cam_open@12"
    for section, value, name in re.findall(
            r"\(sec\s+(\d+)\).*\s0x([0-9a-fA-F]+)\s+(\S+)$", symbols_text, re.M):
        if int(section) - 1 in sections:
            symbols[name] = sections[int(section) - 1] + int(value, 16) - image_base
    return symbols


def stdcall_problems(table, symbols):
    """Each 32-bit export must be the stdcall function _<name>@<bytes of its arguments>."""
    found = []
    names, addresses = table[3], table[4]
    for name, ordinal in sorted(names.items(), key=lambda item: item[1]):
        if name not in ARGUMENT_SLOTS:
            continue
        decorated = f"_{name}@{4 * ARGUMENT_SLOTS[name]}"
        if symbols.get(decorated) is None:
            found.append(f"{name}: no stdcall function {decorated} in the DLL")
        elif symbols[decorated] != addresses.get(ordinal):
            found.append(f"{name}: ordinal {ordinal} does not lead to {decorated}")
    return found


def problems_of(table, expected_dll):
    dll, base, size, names, _ = table
    found = []
    if expected_dll and dll != expected_dll:
        found.append(f"the export table names the DLL {dll}, not {expected_dll}")
    for name, ordinal in sorted(names.items(), key=lambda item: item[1]):
        if name not in EXPORTS:
            found.append(f"unexpected export {name} at ordinal {ordinal}")
        elif ordinal != EXPORTS[name]:
            found.append(f"{name} at ordinal {ordinal}, not {EXPORTS[name]}")
    for name in sorted(set(EXPORTS) - set(names), key=EXPORTS.get):
        found.append(f"{name} (ordinal {EXPORTS[name]}) is not exported by name")
    # Nothing reachable by ordinal alone: the address table spans ordinals 1 to 39 only.
    if base != 1 or size != len(EXPORTS):
        found.append(f"the address table holds ordinals {base} to {base + size - 1}, "
                     f"not 1 to {len(EXPORTS)}")
    return found


def objdump_output(objdump, option, dll):
    return subprocess.run([objdump, option, dll], check=True, capture_output=True, text=True,
                          timeout=60).stdout


def main():
    arguments = sys.argv[1:]
    stdcall = "--stdcall" in arguments
    if stdcall:
        arguments.remove("--stdcall")
    if len(arguments) not in (2, 3):
        sys.exit(__doc__)
    objdump, dll = arguments[0], arguments[1]
    expected_dll = arguments[2] if len(arguments) == 3 else None
    headers = objdump_output(objdump, "-p", dll)
    try:
        table = read_export_table(headers)
        found = problems_of(table, expected_dll)
        if stdcall:
            image_base = re.search(r"^ImageBase\s+([0-9a-fA-F]+)", headers, re.M)
            symbols = read_symbol_addresses(objdump_output(objdump, "-h", dll),
                                            objdump_output(objdump, "-t", dll),
                                            int(image_base.group(1), 16))
            found += stdcall_problems(table, symbols)
    except ValueError as error:
        found = [str(error)]
    for problem in found:
        print(f"{dll}: {problem}")
    if found:
        return 1
    print(f"{dll}: {len(table[3])} exports, each undecorated at its ordinal"
          + (", each a stdcall function" if stdcall else ""))
    return 0


if __name__ == "__main__":
    sys.exit(main())
