"""Prints the reference model's character operations in the format of dump_tables."""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "reference"))
import hanzen_model as m  # noqa: E402

out = []


def put(op, a, b, res):
    out.append(f"{op} {a:02X} {b:02X} ->" + "".join(f" {c:02X}" for c in res))


def code(c):
    return bytes([c >> 8, c & 0xFF])


for ch in range(256):
    for nxt in (0x00, 0xDE, 0xDF, 0x41):
        put("HanToZenChar", ch, nxt, m.han_to_zen_char(ch, nxt))
    put("ToBigHan", ch, 0, bytes([m.to_big_han(ch)]))
    put("ToSmallHan", ch, 0, bytes([m.to_small_han(ch)]))
for lead in range(0x81, 0x85):
    for trail in range(256):
        put("ZenToHanChar", lead, trail, m.zen_to_han_char(lead, trail))
        put("ToBigZen", lead, trail, code(m.to_big_zen(lead, trail)))
        put("ToSmallZen", lead, trail, code(m.to_small_zen(lead, trail)))
        put("HiraToKata", lead, trail, m.hira_to_kata(bytes([lead, trail])))
        put("KataToHira", lead, trail, m.kata_to_hira(bytes([lead, trail])))
sys.stdout.write("\n".join(out) + "\n")
