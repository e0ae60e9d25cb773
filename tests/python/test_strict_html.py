"""The strict HTML checker of the model report passes a well-formed page and names each kind of fault."""

import base64
import struct
import unittest
import zlib

import strict_html

HEAD = ('<!DOCTYPE html><html><head><meta charset="utf-8"><title>Sonavex - Model Report</title></head>'
        '<body style="font-family:sans-serif">')
TAIL = "</body></html>"
TABLE = ('<table border="1" cellspacing="0" cellpadding="5" style="border-collapse:collapse">'
         "<tr><th>Property</th><th>Value</th></tr><tr><td>A &amp; B</td><td>&lt;x&gt;</td></tr></table>")


def png(width, height):
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
    raw = b"".join(b"\x00" + b"\xff" * (3 * width) for _ in range(height))
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(raw)) + chunk(b"IEND", b""))


def image(width=3, height=2, stated=None, alt="plot"):
    uri = "data:image/png;base64," + base64.b64encode(png(width, height)).decode("ascii")
    w, h = stated or (width, height)
    return '<p><img src="%s" width="%s" height="%s" alt="%s"><br>caption</p>' % (uri, w, h, alt)


class StrictHtmlTest(unittest.TestCase):
    def test_a_well_formed_page_passes(self):
        page = HEAD + "<h1>Report</h1><p>Text</p>" + TABLE + image() + TAIL
        self.assertEqual(strict_html.check(page), [])

    def test_a_style_sheet_in_the_head_passes(self):
        page = HEAD.replace("</head>", "<style>h1{color:#222}</style></head>") + "<h1>Report</h1>" + TAIL
        self.assertEqual(strict_html.check(page), [])

    def test_each_fault_is_named(self):
        cases = [
            ("missing doctype", "<html><head></head><body></body></html>", "does not start"),
            ("unclosed paragraph", HEAD + "<p>Text" + TAIL, "</body> closes <p>"),
            ("crossed tags", HEAD + "<h2><p>x</h2></p>" + TAIL, "<p> inside <h2>"),
            ("unknown element", HEAD + "<div>x</div>" + TAIL, "unknown element <div>"),
            ("script", HEAD + "<p><script>x</script></p>" + TAIL, "unknown element <script>"),
            ("style sheet in the body", HEAD + "<style>p{}</style>" + TAIL, "<style> inside <body>"),
            ("bare ampersand", HEAD + "<p>A & B</p>" + TAIL, "unescaped"),
            ("cell outside a row", HEAD + "<table><td>x</td></table>" + TAIL, "<td> inside <table>"),
            ("ragged table", HEAD + "<table><tr><th>a</th><th>b</th></tr><tr><td>1</td></tr></table>" + TAIL,
             "widths [1, 2]"),
            ("foreign attribute", HEAD + '<p onclick="x">y</p>' + TAIL, "attribute onclick"),
            ("text between rows", HEAD + "<table><tr><td>1</td></tr>stray</table>" + TAIL, "inside <table>"),
            ("text in the head", HEAD.replace("<title>", "stray<title>") + TAIL, "inside <head>"),
            ("linked image", HEAD + '<p><img src="plot.png" width="3" height="2" alt="a"></p>' + TAIL,
             "not a PNG data URI"),
            ("wrong image size", HEAD + image(stated=(4, 2)) + TAIL, "stated 4x2, is 3x2"),
            ("image without alt", HEAD + image(alt="") + TAIL, "text alternative"),
            ("end tag of br", HEAD + "<p>a<br></br></p>" + TAIL, "void element"),
            ("unterminated page", HEAD + "<p>x</p>", "unclosed elements"),
        ]
        for what, page, expected in cases:
            with self.subTest(what):
                problems = strict_html.check(page)
                self.assertTrue(any(expected in problem for problem in problems), problems)


if __name__ == "__main__":
    unittest.main()
