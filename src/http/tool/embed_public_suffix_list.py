#!/usr/bin/env python3
"""Writes the Public Suffix List as a C++ source for builds whose system has no libpsl.

    embed_public_suffix_list.py LIST.dat OUT.cpp

Each rule becomes one line of the constant http::kEmbeddedPublicSuffixRules, with comments and
blank lines left out and a rule's non-ASCII labels in their ASCII form ("xn--" and Punycode, RFC
3492), as they arrive in a cookie's domain. The list keeps its labels in lower case and NFC, so
the Punycode of a label is its ASCII form.
"""
import sys


def ascii_label(label):
    if label.isascii():
        return label
    return "xn--" + label.encode("punycode").decode("ascii")


def ascii_rule(rule):
    prefix = ""
    if rule[0] == "!":
        prefix, rule = "!", rule[1:]
    return prefix + ".".join(ascii_label(label) for label in rule.split("."))


def main(source, target):
    rules = []
    with open(source, encoding="utf-8") as listing:
        for line in listing:
            # A rule ends at the first white space; "//" starts a comment line.
            words = line.split()
            if not words or words[0].startswith("//"):
                continue
            rules.append(ascii_rule(words[0]))
    with open(target, "w", encoding="ascii") as out:
        out.write("// Generated from %s by embed_public_suffix_list.py: do not edit.\n\n" % source)
        out.write('#include "public_suffix_rules.h"\n\nnamespace http {\n\n')
        out.write("const char* const kEmbeddedPublicSuffixRules =\n")
        for rule in rules:
            out.write('    "%s\\n"\n' % rule)
        out.write("    ;\n\n} // namespace http\n")


if __name__ == "__main__":
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    main(sys.argv[1], sys.argv[2])
