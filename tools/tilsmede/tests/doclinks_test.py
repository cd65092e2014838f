#!/usr/bin/env python3
"""The user's guide holds together: in DOCDIR (the source tree, or the installed
documentation directory) every link of README.md and doc/*.md leads to a file
there and to a heading of it, every doc/*.md is reachable from the README, the
README keeps its two set-up commands, and every option the guide gives the
program is one that TILSMEDE's --help knows.
    doclinks_test.py DOCDIR [TILSMEDE]
"""
import pathlib
import re
import subprocess
import sys

LINK = re.compile(r"\]\(([^)\s]+)\)")


def slugs(text):
    """The anchors a Markdown renderer gives the headings, as GitHub makes them."""
    found, seen = set(), {}
    for line in text.splitlines():
        m = re.match(r"#{1,6}\s+(.*?)\s*#*\s*$", line)
        if not m:
            continue
        slug = re.sub(r"[^\w\- ]", "", m.group(1).lower()).replace(" ", "-")
        n = seen.get(slug, 0)
        seen[slug] = n + 1
        found.add(slug if n == 0 else f"{slug}-{n}")
    return found


def main():
    root = pathlib.Path(sys.argv[1]).resolve()
    faults = []
    pages = [root / "README.md"] + sorted((root / "doc").glob("*.md"))
    if len(pages) < 2:
        faults.append(f"no doc/*.md beside {root / 'README.md'}")
    texts = {p: p.read_text(encoding="utf-8") for p in pages if p.is_file()}
    if root / "README.md" not in texts:
        print(f"doclinks: no README.md in {root}", file=sys.stderr)
        return 1

    reached = set()
    for page, text in texts.items():
        for target in LINK.findall(text):
            if re.match(r"[a-z]+:", target):
                continue
            path, _, anchor = target.partition("#")
            dest = (page.parent / path).resolve() if path else page
            name = f"{page.relative_to(root)}: ({target})"
            if root not in dest.parents and dest != root:
                faults.append(f"{name} leads outside the documentation")
            elif dest not in texts:
                faults.append(f"{name} leads to no page of the guide")
            elif anchor and anchor not in slugs(texts[dest]):
                faults.append(f"{name}: {dest.name} has no heading #{anchor}")
            elif page == root / "README.md":
                reached.add(dest)
    for page in texts:
        if page != root / "README.md" and page not in reached:
            faults.append(f"{page.relative_to(root)} is not linked from the README")

    readme = texts[root / "README.md"].splitlines()
    for command in ("bash setup.sh run", "bash setup.sh test"):
        if f"    {command}" not in readme:
            faults.append(f"the README lacks the command line `{command}`")

    if len(sys.argv) > 2:
        usage = subprocess.run([sys.argv[2], "--help"], capture_output=True, text=True).stdout
        known = set(re.findall(r"(?<![\w-])--?[a-z][a-z-]*", usage))
        for page, text in texts.items():
            # Options after the program's name, and those of the usage lines: an
            # indented line starting with the name or with an option in brackets.
            said = set(re.findall(r"\btilsmede\s+(--?[a-z][a-z-]*)", text))
            usage_lines = [l for l in text.splitlines() if re.match(r"    +(tilsmede |\[-)", l)]
            said |= set(re.findall(r"(?<![\w-])(--?[a-z][a-z-]*)", "\n".join(usage_lines)))
            for option in sorted(said - known):
                faults.append(f"{page.relative_to(root)} names {option}, which --help does not know")

    for fault in faults:
        print(f"doclinks: {fault}", file=sys.stderr)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
