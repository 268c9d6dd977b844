#!/usr/bin/env python3
"""The export-table check itself: it passes a correct table and names each kind of fault."""
import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import check_exports  # noqa: E402

IMAGE_BASE = 0x6E000000
TEXT_VMA = 0x6E001000


def objdump_p(names, dll="KevraBrantis.dll", base=1, size=None):
    """objdump -p's export section for `names` ({name: ordinal}); RVA = 0x2000 + 16 x ordinal."""
    size = len(check_exports.EXPORTS) if size is None else size
    ordered = sorted(names.items())
    lines = [f"ImageBase\t\t{IMAGE_BASE:08x}", "The Export Tables (interpreted .edata section contents)",
             f"Name \t\t\t\t0014c1ae {dll}", f"Ordinal Base \t\t\t{base}", "Number in:",
             f"\tExport Address Table \t\t{size:08x}",
             f"Export Address Table -- Ordinal Base {base}"]
    lines += [f"\t[{i:4}] +base[{base + i:4}] {0x2000 + 16 * (base + i):x} Export RVA"
              for i in range(size)]
    lines += ["", "[Ordinal/Name Pointer] Table"]
    lines += [f"\t[{ordinal - base:4}] {name}" for name, ordinal in ordered]
    return "\n".join(lines) + "\n"


def stdcall_symbols(rename=None):
    """objdump -h and -t texts: each export's stdcall symbol at its RVA."""
    sections = f"  0 .text         000308c4  {TEXT_VMA:08x}  {TEXT_VMA:08x}  00000600  2**2\n"
    symbols = []
    for name, ordinal in check_exports.EXPORTS.items():
        symbol = f"_{name}@{4 * check_exports.ARGUMENT_SLOTS[name]}"
        symbol = (rename or {}).get(symbol, symbol)
        value = 0x2000 + 16 * ordinal - (TEXT_VMA - IMAGE_BASE)
        symbols.append(f"[  1](sec  1)(fl 0x00)(ty   20)(scl   2) (nx 0) 0x{value:08x} {symbol}")
    return sections, "\n".join(symbols) + "\n"


def with_changes(remove=(), add=None):
    names = {n: o for n, o in check_exports.EXPORTS.items() if n not in remove}
    names.update(add or {})
    return names


class ExportTableCheck(unittest.TestCase):
    def problems(self, text, dll="KevraBrantis.dll"):
        return check_exports.problems_of(check_exports.read_export_table(text), dll)

    def test_the_interface_table_passes(self):
        self.assertEqual(self.problems(objdump_p(check_exports.EXPORTS)), [])

    def test_each_fault_is_named(self):
        cases = [
            ("decorated name", objdump_p(with_changes(["pl_kevra_init"], {"pl_kevra_init@0": 26})),
             ["unexpected export pl_kevra_init@0", "pl_kevra_init (ordinal 26) is not exported"]),
            ("wrong ordinal", objdump_p(with_changes(add={"pl_cam_open": 35})),
             ["pl_cam_open at ordinal 35, not 34"]),
            ("extra export", objdump_p(with_changes(add={"CreateDefaultPorts": 40}), size=40),
             ["unexpected export CreateDefaultPorts", "ordinals 1 to 40"]),
            ("missing export", objdump_p(with_changes(["pl_cam_check"])),
             ["pl_cam_check (ordinal 39) is not exported"]),
            ("ordinal-only export", objdump_p(check_exports.EXPORTS, size=40), ["ordinals 1 to 40"]),
            ("other DLL name", objdump_p(check_exports.EXPORTS, dll="KevraBrantisSim.dll"),
             ["names the DLL KevraBrantisSim.dll"]),
        ]
        for label, text, expected in cases:
            with self.subTest(label):
                found = "\n".join(self.problems(text))
                for fragment in expected:
                    self.assertIn(fragment, found)

    def test_no_export_table_is_a_fault(self):
        with self.assertRaises(ValueError):
            check_exports.read_export_table("ImageBase\t\t6e000000\n")

    def test_stdcall_functions(self):
        table = check_exports.read_export_table(objdump_p(check_exports.EXPORTS))
        cases = [
            ("stdcall throughout", {}, []),
            ("plain C function", {"_pl_cam_open@12": "_pl_cam_open"},
             ["pl_cam_open: no stdcall function _pl_cam_open@12"]),
            ("wrong argument size", {"_pl_exp_setup_seq@28": "_pl_exp_setup_seq@24"},
             ["no stdcall function _pl_exp_setup_seq@28"]),
        ]
        for label, rename, expected in cases:
            with self.subTest(label):
                sections, symbols = stdcall_symbols(rename)
                found = check_exports.stdcall_problems(
                    table, check_exports.read_symbol_addresses(sections, symbols, IMAGE_BASE))
                self.assertEqual(len(found), len(expected))
                for fragment, problem in zip(expected, found):
                    self.assertIn(fragment, problem)

    def test_an_export_leading_elsewhere_is_a_fault(self):
        table = check_exports.read_export_table(objdump_p(check_exports.EXPORTS))
        sections, symbols = stdcall_symbols()
        addresses = check_exports.read_symbol_addresses(sections, symbols, IMAGE_BASE)
        addresses["_pl_kevra_init@0"] += 16
        self.assertEqual(check_exports.stdcall_problems(table, addresses),
                         ["pl_kevra_init: ordinal 26 does not lead to _pl_kevra_init@0"])


if __name__ == "__main__":
    unittest.main()
