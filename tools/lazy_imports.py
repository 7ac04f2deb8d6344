#!/usr/bin/env python3
"""Writes the assembly of the program's delay-loaded imports.

    lazy_imports.py NM OUT.S LIBRARY.a ...

For every function that an import library offers, the output defines the import slot
(__imp__Name@N) that calls through the headers' declarations use, and the direct entry point
(_Name@N). Each slot starts out pointing at a small stub that hands the function's number to
lazy_import_resolve (toolkit/system/imports.cpp), which loads the library, stores the real
address in the slot and goes on to it; later calls go straight through. So a library is
loaded only when one of its functions is first called: under Wine the window and graphics
libraries cost tens of milliseconds at every start, which a run from the command line that
shows nothing never needs.
"""
import os
import re
import subprocess
import sys


def functions(nm, library):
    """The decorated names of the functions the import library offers, in name order. A
    name counts only when the library has both its entry point and its slot: the others
    are data."""
    symbols = subprocess.run([nm, library], capture_output=True, text=True, check=True).stdout
    entries = set(re.findall(r"^\S+ T _(\S+)$", symbols, re.M))
    slots = set(re.findall(r"^\S+ I __imp__(\S+)$", symbols, re.M))
    return sorted(name for name in entries & slots if not name.startswith("@"))


def export_name(decorated):
    """MessageBoxA@16 -> MessageBoxA: the libraries export the names undecorated."""
    return re.sub(r"@\d+$", "", decorated)


def module_name(library):
    """.../libuser32.a -> user32.dll"""
    return re.sub(r"^lib|\.a$", "", os.path.basename(library)) + ".dll"


def assembly(libraries, nm):
    table = []  # (module index, decorated name)
    taken = set()
    # A name that several libraries offer (forwarded exports) is bound to the first of them.
    for index, library in enumerate(libraries):
        names = [name for name in functions(nm, library) if name not in taken]
        taken.update(names)
        table += [(index, name) for name in names]
    out = ["# Written by tools/lazy_imports.py: the program's delay-loaded imports.",
           "\t.data", "\t.p2align 2", "\t.globl _lazy_import_slots", "_lazy_import_slots:"]
    for n, (_, name) in enumerate(table):
        out += [f'\t.globl "__imp__{name}"', f'"__imp__{name}":', f"\t.long lazy_stub_{n}"]
    out += ["\t.section .rdata,\"dr\"", "\t.p2align 2", "\t.globl _lazy_import_modules",
            "_lazy_import_modules:"]
    out += [f"\t.long module_{i}" for i in range(len(libraries))]
    out += ["\t.globl _lazy_import_module_of", "_lazy_import_module_of:"]
    out += [f"\t.byte {module}" for module, _ in table]
    out += ["\t.p2align 2", "\t.globl _lazy_import_names", "_lazy_import_names:"]
    out += [f"\t.long name_{n}" for n in range(len(table))]
    out += [f'module_{i}:\t.asciz "{module_name(lib)}"' for i, lib in enumerate(libraries)]
    out += [f'name_{n}:\t.asciz "{export_name(name)}"' for n, (_, name) in enumerate(table)]
    out += ["\t.text"]
    for n, (_, name) in enumerate(table):
        out += [f'\t.globl "_{name}"', f'"_{name}":', f'\tjmp *"__imp__{name}"',
                f"lazy_stub_{n}:", f"\tpushl ${n}", "\tjmp lazy_import_common"]
    # The stub's caller has its arguments on the stack (and fastcall ones in ecx and edx):
    # they are kept while the function is looked up, then the stub jumps to it as if called.
    out += ["lazy_import_common:", "\tpushl %ecx", "\tpushl %edx", "\tpushl 8(%esp)",
            "\tcall _lazy_import_resolve", "\taddl $4, %esp", "\tpopl %edx", "\tpopl %ecx",
            "\taddl $4, %esp", "\tjmp *%eax", ""]
    return "\n".join(out)


def main(argv):
    if len(argv) < 4:
        sys.exit(__doc__)
    nm, output, libraries = argv[1], argv[2], argv[3:]
    if len(libraries) > 255:
        sys.exit("lazy_imports.py: at most 255 libraries")
    text = assembly(libraries, nm)
    with open(output + ".tmp", "w") as f:
        f.write(text)
    os.replace(output + ".tmp", output)


if __name__ == "__main__":
    main(sys.argv)
