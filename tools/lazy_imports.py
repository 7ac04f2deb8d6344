#!/usr/bin/env python3
"""Builds the archive of the program's delay-loaded imports.

    lazy_imports.py --nm NM --cc CC --ar AR --object RESOLVER.obj LIST OUT.a LIBRARY.a ...

LIST names the functions, one "library function" pair a line (tools/lazy_imports.txt); the
import libraries give each function's decorated name. As in an import library, every function
is one member of the archive, so the linker takes only the stubs the program calls. A member
defines the import slot (__imp__Name@N) that calls through the headers' declarations use, the
direct entry point (_Name@N), a LazyImport record and the stub the slot starts at; RESOLVER.obj
(toolkit/services/imports.cpp) joins them in the archive. toolkit/services/imports.h says why
this is done and why not with the toolchain's own delay loading.
"""
import argparse
import concurrent.futures
import os
import re
import shutil
import subprocess
import sys
import tempfile


def wanted(list_path):
    """(library, function) pairs in the order of the list; '#' starts a comment."""
    pairs = []
    with open(list_path) as f:
        for number, line in enumerate(f, 1):
            words = line.split("#", 1)[0].split()
            if not words:
                continue
            if len(words) != 2:
                sys.exit(f"{list_path}:{number}: expected 'library function'")
            pairs.append((words[0], words[1]))
    return pairs


def decorated_names(nm, library):
    """Export name -> decorated name of the functions the import library offers. A name
    counts only when the library has both its entry point and its slot: the others are data."""
    symbols = subprocess.run([nm, library], capture_output=True, text=True, check=True).stdout
    entries = set(re.findall(r"^\S+ T _(\S+)$", symbols, re.M))
    slots = set(re.findall(r"^\S+ I __imp__(\S+)$", symbols, re.M))
    # MessageBoxA@16 -> MessageBoxA: the libraries export the names undecorated.
    return {re.sub(r"@\d+$", "", name): name for name in entries & slots
            if not name.startswith("@")}


def library_key(path):
    """.../libuser32.a -> user32"""
    return re.sub(r"^lib|\.a$", "", os.path.basename(path))


def common_member(libraries):
    """The module records (name and handle, filled at the first load) and the path every stub
    takes into the resolver."""
    out = ["# Written by tools/lazy_imports.py: the modules of the delay-loaded imports.",
           "\t.data", "\t.p2align 2"]
    for library in libraries:
        out += [f"\t.globl _lazy_module_{library}", f"_lazy_module_{library}:",
                f"\t.long module_name_{library}", "\t.long 0"]
    out += ["\t.section .rdata,\"dr\""]
    out += [f'module_name_{library}:\t.asciz "{library}.dll"' for library in libraries]
    # The stub's caller has its arguments on the stack (and fastcall ones in ecx and edx):
    # they are kept while the function is looked up, then the stub jumps to it as if called.
    out += ["\t.text", "\t.globl _lazy_import_enter", "_lazy_import_enter:", "\tpushl %ecx",
            "\tpushl %edx", "\tpushl 8(%esp)", "\tcall _lazy_import_resolve", "\taddl $4, %esp",
            "\tpopl %edx", "\tpopl %ecx", "\taddl $4, %esp", "\tjmp *%eax", ""]
    return "\n".join(out)


def function_member(library, name, decorated):
    """One function's slot, entry point, record and stub."""
    return "\n".join([
        f"# Written by tools/lazy_imports.py: {name} of {library}.dll, bound at its first call.",
        "\t.data", "\t.p2align 2", f'\t.globl "__imp__{decorated}"', f'"__imp__{decorated}":',
        "\t.long stub",
        "\t.section .rdata,\"dr\"", "\t.p2align 2",
        f'record:\t.long "__imp__{decorated}", _lazy_module_{library}, name',
        f'name:\t.asciz "{name}"',
        "\t.text", f'\t.globl "_{decorated}"', f'"_{decorated}":', f'\tjmp *"__imp__{decorated}"',
        "stub:\tpushl $record", "\tjmp _lazy_import_enter", ""])


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--nm", required=True)
    parser.add_argument("--cc", required=True)
    parser.add_argument("--ar", required=True)
    parser.add_argument("--object", required=True)
    parser.add_argument("list")
    parser.add_argument("output")
    parser.add_argument("import_libraries", nargs="+")
    args = parser.parse_args(argv[1:])

    paths = {library_key(path): path for path in args.import_libraries}
    pairs = wanted(args.list)
    libraries = sorted({library for library, _ in pairs})
    missing = [library for library in libraries if library not in paths]
    if missing:
        sys.exit("lazy_imports.py: no import library for " + ", ".join(missing))
    names = {library: decorated_names(args.nm, paths[library]) for library in libraries}
    members = [("lazy_modules", common_member(libraries))]
    for library, name in pairs:
        if name not in names[library]:
            sys.exit(f"lazy_imports.py: {library} has no function {name}")
        members.append((f"lazy_{library}_{name}", function_member(library, name, names[library][name])))

    work = tempfile.mkdtemp(prefix="lazy_imports_", dir=os.path.dirname(os.path.abspath(args.output)))
    try:
        def assemble(member):
            stem, text = member
            source, obj = os.path.join(work, stem + ".s"), os.path.join(work, stem + ".obj")
            with open(source, "w") as f:
                f.write(text)
            subprocess.run([args.cc, "-c", "-x", "assembler", source, "-o", obj], check=True)
            return obj

        with concurrent.futures.ThreadPoolExecutor(max_workers=4) as pool:
            objects = list(pool.map(assemble, members))
        partial = args.output + ".tmp"
        if os.path.exists(partial):
            os.remove(partial)
        subprocess.run([args.ar, "rcs", partial, args.object] + objects, check=True)
        os.replace(partial, args.output)
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main(sys.argv)
