"""A strict checker for the model report's HTML: the small set of elements the report writes, each in its
place, every element closed in order, escaped text, tables whose rows are as wide as their header, and
images that are PNG data URIs of the stated size.

Usage: strict_html.py FILE.html  (exit 0 when the page passes, 1 with one problem per line otherwise)
"""

import base64
import binascii
import html.parser
import re
import struct
import sys

DOCTYPE = "<!DOCTYPE html>"
VOID = {"meta", "img", "br"}
# Allowed parents and attributes of each element.
PARENTS = {
    "html": {None}, "head": {"html"}, "body": {"html"}, "meta": {"head"}, "title": {"head"}, "style": {"head"},
    "h1": {"body"}, "h2": {"body"}, "h3": {"body"}, "p": {"body"}, "table": {"body"},
    "tr": {"table"}, "th": {"tr"}, "td": {"tr"}, "img": {"p"}, "br": {"p"},
}
ATTRIBUTES = {
    "body": {"style"}, "meta": {"charset"}, "table": {"border", "cellspacing", "cellpadding", "style"},
    "img": {"src", "width", "height", "alt"},
}
TEXT_PARENTS = {"title", "style", "body", "h1", "h2", "h3", "p", "th", "td"}
PNG_PREFIX = "data:image/png;base64,"


def png_size(uri):
    """(width, height) of a PNG data URI, or None when it is not one."""
    if not uri.startswith(PNG_PREFIX):
        return None
    try:
        data = base64.b64decode(uri[len(PNG_PREFIX):], validate=True)
    except (binascii.Error, ValueError):
        return None
    if data[:8] != b"\x89PNG\r\n\x1a\n" or data[12:16] != b"IHDR":
        return None
    return struct.unpack(">II", data[16:24])


class StrictChecker(html.parser.HTMLParser):
    def __init__(self):
        super().__init__(convert_charrefs=False)
        self.problems = []
        self.stack = []
        self.rows = []        # per open table: the cell count of each row
        self.cells = 0

    def problem(self, text):
        self.problems.append("line %d: %s" % (self.getpos()[0], text))

    def parent(self):
        return self.stack[-1] if self.stack else None

    def handle_starttag(self, tag, attrs):
        if tag not in PARENTS:
            self.problem("unknown element <%s>" % tag)
        elif self.parent() not in PARENTS[tag]:
            self.problem("<%s> inside <%s>" % (tag, self.parent()))
        names = [name for name, _ in attrs]
        if len(set(names)) != len(names):
            self.problem("repeated attribute in <%s>" % tag)
        for name, value in attrs:
            if name not in ATTRIBUTES.get(tag, set()):
                self.problem("attribute %s not allowed in <%s>" % (name, tag))
            if value is None:
                self.problem("attribute %s of <%s> has no value" % (name, tag))
        if tag == "img":
            self.check_image(dict(attrs))
        if tag == "table":
            self.rows.append([])
        if tag == "tr":
            self.cells = 0
        if tag in ("th", "td"):
            self.cells += 1
        if tag not in VOID:
            self.stack.append(tag)

    def handle_startendtag(self, tag, attrs):
        self.problem("self-closing <%s/>" % tag)

    def handle_endtag(self, tag):
        if tag in VOID:
            self.problem("end tag of void element </%s>" % tag)
            return
        if not self.stack or self.stack[-1] != tag:
            self.problem("</%s> closes <%s>" % (tag, self.parent()))
            if tag in self.stack:
                while self.stack.pop() != tag:
                    pass
            return
        self.stack.pop()
        if tag == "tr" and self.rows:
            self.rows[-1].append(self.cells)
        if tag == "table":
            widths = self.rows.pop()
            if not widths:
                self.problem("empty table")
            elif any(width != widths[0] for width in widths):
                self.problem("table rows of widths %s" % sorted(set(widths)))

    def handle_data(self, data):
        if not data:
            return
        if "<" in data or "&" in data:
            self.problem("unescaped markup character in %r" % data[:40])
        if self.parent() not in TEXT_PARENTS:
            self.problem("text %r inside <%s>" % (data[:40], self.parent()))

    def handle_entityref(self, name):
        if name not in ("amp", "lt", "gt", "quot"):
            self.problem("unexpected entity &%s;" % name)

    def handle_charref(self, name):
        pass

    def handle_comment(self, data):
        self.problem("comment")

    def handle_decl(self, decl):
        pass

    def unknown_decl(self, data):
        self.problem("declaration %r" % data)

    def check_image(self, attrs):
        size = png_size(attrs.get("src") or "")
        if size is None:
            self.problem("image source is not a PNG data URI")
            return
        stated = (attrs.get("width"), attrs.get("height"))
        if not all(value and re.fullmatch(r"[1-9][0-9]*", value) for value in stated):
            self.problem("image without a whole width and height")
        elif tuple(int(value) for value in stated) != size:
            self.problem("image stated %sx%s, is %dx%d" % (stated + size))
        if not attrs.get("alt"):
            self.problem("image without a text alternative")


def check(text):
    """The problems of the page, none for a page that passes."""
    if not text.startswith(DOCTYPE):
        return ["line 1: the page does not start with %s" % DOCTYPE]
    checker = StrictChecker()
    checker.feed(text[len(DOCTYPE):])
    checker.close()
    problems = checker.problems
    if checker.stack:
        problems.append("unclosed elements at the end: %s" % ", ".join(checker.stack))
    if not text.endswith("</html>"):
        problems.append("the page does not end with </html>")
    return problems


def main(argv):
    if len(argv) != 2:
        print(__doc__.strip(), file=sys.stderr)
        return 64
    with open(argv[1], encoding="utf-8") as handle:
        problems = check(handle.read())
    for line in problems:
        print(line)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
