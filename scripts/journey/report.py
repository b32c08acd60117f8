"""The journey's report: one section per step with its picture, time and what changed on disk."""
import html
import os
from collections import namedtuple
from pathlib import Path

Step = namedtuple("Step", "number name seconds mark summary pictures changes log")

# A step that writes a whole sample set would drown its section.
MAX_LISTED = 40


def snapshot(root, skip=()):
    """Every file below root with its size and modification time, skipping some folders."""
    root = Path(root)
    skipped = {str(Path(s)) for s in skip}
    files = {}
    for folder, subfolders, names in os.walk(root):
        subfolders[:] = sorted(s for s in subfolders if os.path.join(folder, s) not in skipped)
        for name in names:
            path = os.path.join(folder, name)
            try:
                status = os.stat(path)
            except OSError:
                continue
            files[os.path.relpath(path, root)] = (status.st_size, status.st_mtime_ns)
    return files


def difference(before, after):
    """Lines such as '+ Documents/x/icon.jpg (12345 bytes)', sorted, added, changed and removed."""
    lines = []
    for path in sorted(set(before) | set(after)):
        if path not in before:
            lines.append("+ %s (%d bytes)" % (path, after[path][0]))
        elif path not in after:
            lines.append("- %s" % path)
        elif before[path] != after[path]:
            lines.append("~ %s (%d bytes)" % (path, after[path][0]))
    return lines


def _changes(lines):
    if not lines:
        return "<p class=quiet>nothing changed on disk</p>"
    shown = lines[:MAX_LISTED]
    more = len(lines) - len(shown)
    text = "\n".join(html.escape(line) for line in shown)
    if more:
        text += "\n... and %d more" % more
    return "<pre>%s</pre>" % text


def _section(step, home):
    parts = ["<section class=%s>" % ("failed" if step.mark == "FAILED" else "step"),
             "<h2>%d. %s <small>%.1f s &middot; %s</small></h2>" % (step.number, html.escape(step.name), step.seconds,
                                                                    html.escape(step.mark)),
             "<p>%s</p>" % html.escape(step.summary)]
    for picture in step.pictures:
        source = os.path.relpath(picture, home)
        parts.append('<a href="%s"><img src="%s" alt="%s"></a>' % (html.escape(source), html.escape(source),
                                                                     html.escape(Path(picture).stem)))
    parts.append(_changes(step.changes))
    parts.append('<p class=quiet>log: <a href="%s">%s</a></p>' % (html.escape(os.path.relpath(step.log, home)),
                                                                  html.escape(os.path.relpath(step.log, home))))
    parts.append("</section>")
    return "\n".join(parts)


def write(path, home, steps):
    """Writes the report page (replacing it whole) and returns its path."""
    total = sum(step.seconds for step in steps)
    failed = [step for step in steps if step.mark == "FAILED"]
    verdict = ("stopped at step %d, %s" % (failed[0].number, failed[0].name)) if failed else "every step done"
    rows = "\n".join("<tr><td>%d</td><td>%s</td><td>%.1f s</td><td>%s</td></tr>" %
                     (s.number, html.escape(s.name), s.seconds, html.escape(s.mark)) for s in steps)
    page = """<!doctype html>
<html><head><meta charset="utf-8"><title>Tamblin journey</title>
<style>
body {{ font-family: sans-serif; max-width: 60em; margin: 2em auto; color: #222; }}
section {{ border-top: 1px solid #ccc; padding: 0.5em 0; }}
section.failed h2 {{ color: #b00; }}
img {{ max-width: 100%; border: 1px solid #999; }}
pre {{ background: #f4f4f4; padding: 0.5em; overflow-x: auto; font-size: 85%; }}
small, .quiet {{ color: #666; }}
td {{ padding: 0 1em 0 0; }}
</style></head><body>
<h1>Tamblin: from a capture to a model on screen</h1>
<p>{verdict}, {total:.1f} s in all. Scratch home: <code>{home}</code></p>
<table>{rows}</table>
{sections}
</body></html>
""".format(verdict=html.escape(verdict), total=total, home=html.escape(str(home)), rows=rows,
           sections="\n".join(_section(step, home) for step in steps))
    path = Path(path)
    temporary = path.with_suffix(".html.part")
    temporary.write_text(page)
    temporary.replace(path)
    return path
