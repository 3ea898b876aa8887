#!/usr/bin/env python3
"""Independent check of a vorn audit database, standard library only.

usage: verify_chain.py DATABASE [HEX_KEY]

Recomputes every record hash (SHA-256, or HMAC-SHA-256 under the key) and
every link, and checks the key fingerprint of a keyed log. Prints
"OK <rows> <head>" and exits 0, or "FAILED <what>" and exits 1.
"""
import hashlib
import hmac
import sqlite3
import sys

FINGERPRINT_LABEL = b"vorn-audit-key-fingerprint-v1"


def record_hash(key, row, prev_hash):
    at_ms, tool, decision, outcome, reason, principal = row
    fields = [str(at_ms), tool, decision, outcome, reason]
    if principal:
        fields.append(principal)
    for f in fields:
        if "\x1e" in f or "\x1f" in f:
            return None
    message = "\x1f".join(fields).encode("utf-8") + b"\x1e" + prev_hash.encode("utf-8")
    if key is None:
        return hashlib.sha256(message).hexdigest()
    return hmac.new(key, message, hashlib.sha256).hexdigest()


def main(argv):
    if len(argv) not in (2, 3):
        print(__doc__.strip().splitlines()[2], file=sys.stderr)
        return 2
    key = bytes.fromhex(argv[2]) if len(argv) == 3 else None
    db = sqlite3.connect("file:" + argv[1] + "?mode=ro", uri=True)
    meta = dict(db.execute("SELECT k, v FROM meta"))
    if key is None:
        if meta.get("chain_mode") == "hmac-sha256":
            print("FAILED log is keyed")
            return 1
    else:
        if meta.get("chain_mode") != "hmac-sha256":
            print("FAILED log is not keyed")
            return 1
        if meta.get("key_fpr") != hashlib.sha256(FINGERPRINT_LABEL + key).hexdigest():
            print("FAILED key fingerprint")
            return 1
    expected = ""
    rows = 0
    query = ("SELECT id, prev_hash, at_ms, tool, decision, outcome, reason, principal, hash "
             "FROM audit ORDER BY id ASC")
    for (rid, prev_hash, at_ms, tool, decision, outcome, reason, principal, stored) in db.execute(query):
        if prev_hash != expected:
            print(f"FAILED link at id {rid}")
            return 1
        if record_hash(key, (at_ms, tool, decision, outcome, reason, principal), prev_hash) != stored:
            print(f"FAILED hash at id {rid}")
            return 1
        expected = stored
        rows += 1
    print(f"OK {rows} {expected}")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
