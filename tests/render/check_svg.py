#!/usr/bin/env python3
"""Runs velatrix-cli with --svg and reads the schematic back with an XML parser.

usage: check_svg.py VELATRIX_CLI FORWARDING_SOURCE

Checks that the document is well-formed SVG; that every component name is the
whole text of exactly one <text>; that the PC and every pipeline register slot
show the values the same run reports with --json; the stage headers; and, with
--at-ns, the frame of the chosen nanosecond. Prints "N passed, N failed".
"""

import json
import os
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ET

SVG = "{http://www.w3.org/2000/svg}"

NAMES = [
    "PC", "Instruction Memory", "S1 ALU", "s1_sh3", "s1_callMux", "s1_jmplMUX", "s1_branchMux", "IFID",
    "S2_BS1", "S2_BS2", "S2_BS3", "S2_BS4", "S2_BS5", "S2_SH1", "S2_SH2", "S2_SE1", "S2_SE2", "S2_ALU",
    "S2_stMux", "s2_callMux", "ScratchPad", "Hazard Unit", "Branch Unit", "ControlUnit", "s2_stallMux",
    "s2_BSwb", "s2_BSm", "s2_BSex", "IDEX", "s3_BSMemread", "s3_BSAluop", "s3_BSAlusrc", "s3_BSjmpl",
    "ForwardingUnit", "s3_AMUX", "s3_BMUX", "s3_ALUMUX", "ALU", "s3_jmplMUX", "EXMEM", "s4_BSMemop",
    "s4_BSSethi", "s4_datainMUX", "s4_sethiMUX", "Dmemory", "MEMWB", "s5_BSRegwrite", "s5_BSRegsrc",
    "s5_srcMUX",
]

passed = 0
failed = 0


def check(condition, what):
    global passed, failed
    if condition:
        passed += 1
    else:
        failed += 1
        print("FAILED: " + what)


def hex32(value):
    return "0x%X" % (value & 0xFFFFFFFF)


def run(cli, args):
    result = subprocess.run([cli] + args, capture_output=True)
    if result.returncode != 0:
        sys.exit("velatrix-cli %s failed (%d): %s" % (" ".join(args), result.returncode, result.stderr.decode()))
    return result.stdout


def texts(root):
    return [t for t in root.iter(SVG + "text")]


def whole_text(element):
    return "".join(element.itertext())


def main():
    cli, source = sys.argv[1], sys.argv[2]
    with tempfile.TemporaryDirectory() as tmp:
        after = os.path.join(tmp, "after.svg")
        plain = run(cli, ["run", source, "--cycles", "4"])
        with_svg = run(cli, ["run", source, "--cycles", "4", "--svg", after])
        check(plain == with_svg, "--svg changes what run prints")
        state = json.loads(run(cli, ["run", source, "--cycles", "4", "--json"]))

        root = ET.parse(after).getroot()
        check(root.tag == SVG + "svg", "the root is <svg>, not %s" % root.tag)
        all_texts = texts(root)
        for name in NAMES:
            count = sum(1 for t in all_texts if whole_text(t) == name)
            check(count == 1, "%r is the text of %d <text> elements, not 1" % (name, count))

        slots = {}
        for t in all_texts:
            if t.get("class", "").startswith("slot-value"):
                slots[(t.get("data-component"), int(t.get("data-slot")))] = whole_text(t)
        check(slots.get(("PC", 0)) == hex32(state["pc"]), "PC shows %s, not %s" % (slots.get(("PC", 0)), hex32(state["pc"])))
        shown = 1
        for register, values in state["pipeline"].items():
            for slot, value in enumerate(values.values()):
                check(slots.get((register, slot)) == hex32(value),
                      "%s slot %d shows %s, not %s" % (register, slot, slots.get((register, slot)), hex32(value)))
                shown += 1
        check(len(slots) == shown, "%d slot values shown, not %d" % (len(slots), shown))

        headers = {t.get("data-stage"): whole_text(t) for t in all_texts if t.get("class") == "header"}
        check(headers == {
            "IF": "IF  16: ld %r0, 8, %r4",
            "ID": "ID  12: st %r0, 8, %r3",
            "EX": "EX  8: add %r1, %r2, %r3",
            "MEM": "MEM  4: add %r0, 7, %r2",
            "WB": "WB  0: add %r0, 5, %r1",
        }, "stage headers: %r" % headers)

        # --at-ns: the instruction word leaves the 2 ns instruction memory in
        # the third nanosecond of the first cycle.
        for ns, word, due in ((2, "0x0", "due 2"), (3, "0x82002005", None)):
            path = os.path.join(tmp, "ns%d.svg" % ns)
            printed = run(cli, ["run", source, "--cycles", "1", "--at-ns", str(ns), "--svg", path])
            check(printed == run(cli, ["run", source, "--cycles", "1"]), "--at-ns changes what run prints")
            frame = ET.parse(path).getroot()
            value = [p.get("data-value") for p in frame.iter(SVG + "path")
                     if p.get("data-from") == "Instruction Memory"]
            check(value == [word], "at ns %d the instruction memory gives %s, not %s" % (ns, value, word))
            title = whole_text(frame.find(SVG + "title"))
            check(title == "Velatrix datapath, cycle 1, after the settle of nanosecond %d of 5 (time %d ns)" % (ns, ns),
                  "title: %r" % title)
            memory = [g for g in frame.iter(SVG + "g") if g.get("data-component") == "Instruction Memory"][0]
            tags = [whole_text(t) for t in memory.iter(SVG + "text") if t.get("class") == "due"]
            check(tags == ([due] if due else []), "at ns %d the instruction memory is tagged %r" % (ns, tags))

        # In cycle 5 the third add is in EX with both operands forwarded; the
        # 2 ns ALU gives 5 + 7 in the third nanosecond.
        for ns, result in ((2, "0x7"), (3, "0xC")):
            path = os.path.join(tmp, "alu%d.svg" % ns)
            run(cli, ["run", source, "--cycles", "5", "--at-ns", str(ns), "--svg", path])
            frame = ET.parse(path).getroot()
            wires = {(p.get("data-from"), int(p.get("data-slot"))): p.get("data-value")
                     for p in frame.iter(SVG + "path") if p.get("data-from") is not None}
            check(wires.get(("ALU", 0)) == result, "at ns %d of cycle 5 the ALU gives %s, not %s"
                  % (ns, wires.get(("ALU", 0)), result))
            check(wires.get(("ForwardingUnit", 1)) == "0x2" and wires.get(("ForwardingUnit", 2)) == "0x1",
                  "forwarding selects at ns %d: %s, %s" % (ns, wires.get(("ForwardingUnit", 1)),
                                                           wires.get(("ForwardingUnit", 2))))

    print("%d passed, %d failed" % (passed, failed))
    return 0 if failed == 0 else 1


if __name__ == "__main__":
    sys.exit(main())
