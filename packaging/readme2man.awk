# Fills the man page template with sections of Markdown files (README.md,
# docs/desktop.md), so the facts about the mouse, the particle types, the
# display and how the program ends are written once, there. A template line
# "@SECTION The particles" becomes the roff of the section "## The
# particles" of whichever file has it: its paragraphs, bullet lists and
# tables. "@VERSION@", "@DATE@" and "@CONTACT@" become the variables of
# those names. The template is the last file; the Markdown files come first.
#   awk -v version=V -v date=D -v contact=C -f readme2man.awk FILE.md... TEMPLATE
BEGIN {
  template = ARGV[ARGC - 1]
  punctuation = "!\"#$%&'()*+,-./:;<=>?@[\\]^_`{|}~"
}
FILENAME != template {
  if (FNR == 1) section = ""
  if ($0 ~ /^## /) {
    section = substr($0, 4)
    if (section in from) { print "'" section "' is a section of both " from[section] " and " FILENAME > "/dev/stderr"; exit 1 }
    from[section] = FILENAME
    next
  }
  if ($0 ~ /^# /) { section = ""; next }
  if (section != "") text[section] = text[section] $0 "\n"
  next
}
/^@SECTION / {
  name = substr($0, 10)
  if (!(name in from)) { print "no Markdown file given has a section '" name "'" > "/dev/stderr"; exit 1 }
  convert(text[name])
  next
}
{
  gsub(/@VERSION@/, version); gsub(/@DATE@/, date); gsub(/@CONTACT@/, contact)
  print
}

# Markdown's inline marks and escapes, and the characters roff treats
# specially. A backslash before punctuation outside code is Markdown's
# escape (Ctrl+\\ is Ctrl+\); a link shows its text.
function inline(s,   out, c, code, lb, mid, rp) {
  out = ""; code = 0
  while (s != "") {
    c = substr(s, 1, 1)
    if (c == "`") code = !code
    if (!code && c == "\\" && index(punctuation, substr(s, 2, 1))) { c = substr(s, 2, 1); s = substr(s, 2) }
    out = out c; s = substr(s, 2)
  }
  s = out
  while ((mid = index(s, "](")) && (lb = last(substr(s, 1, mid - 1), "[")) && (rp = index(substr(s, mid + 2), ")")))
    s = substr(s, 1, lb - 1) substr(s, lb + 1, mid - lb - 1) substr(s, mid + 2 + rp)
  gsub(/\\/, "\\e", s)
  gsub(/—/, "\\(em", s)
  while (match(s, /\*\*[^*]+\*\*/)) s = substr(s, 1, RSTART - 1) "\\fB" substr(s, RSTART + 2, RLENGTH - 4) "\\fR" substr(s, RSTART + RLENGTH)
  while (match(s, /`[^`]+`/)) s = substr(s, 1, RSTART - 1) "\\fB" substr(s, RSTART + 1, RLENGTH - 2) "\\fR" substr(s, RSTART + RLENGTH)
  if (s ~ /^[.']/) s = "\\&" s
  return s
}

# Where c last occurs in s, or 0.
function last(s, c,   i) {
  for (i = length(s); i > 0; i--) if (substr(s, i, 1) == c) return i
  return 0
}

# A table row's cells; "\|" is a bar within a cell.
function cells(row, out,   n, i) {
  sub(/^[ \t]*\|/, "", row); sub(/\|[ \t]*$/, "", row)
  gsub(/\\\|/, "\001", row)
  n = split(row, out, "|")
  for (i = 1; i <= n; i++) {
    gsub(/\001/, "|", out[i])
    gsub(/^[ \t]+|[ \t]+$/, "", out[i]); out[i] = inline(out[i])
  }
  return n
}

# A table becomes a tbl table: the first column in bold, or where its cells
# are sentences rather than names, a wider text block; the other columns
# text blocks that wrap within the page's width, ragged and unhyphenated so
# no gaps or broken words open up in their narrow lines.
function table(rows, count,   i, j, n, c, line, wide, first) {
  print ".na"
  print ".nh"
  print ".TS"
  print "tab(@);"
  n = cells(rows[1], c)
  wide = 0
  for (i = 3; i <= count; i++) { cells(rows[i], c); if (length(c[1]) > 24) wide = 1 }
  cells(rows[1], c)
  line = "lB"; for (j = 2; j <= n; j++) line = line " lB"; print line
  line = wide ? "lw(26n)" : "lB"; for (j = 2; j < n; j++) line = line (wide ? " lw(12n)" : " lw(18n)"); print line " lx."
  line = c[1]; for (j = 2; j <= n; j++) line = line "@" c[j]; print line
  for (i = 3; i <= count; i++) {
    cells(rows[i], c)
    line = wide ? "T{\n" c[1] "\nT}" : c[1]
    for (j = 2; j <= n; j++) line = line "@T{\n" c[j] "\nT}"
    print line
  }
  print ".TE"
  print ".hy"
  print ".ad"
}

function convert(text,   lines, n, i, s, rows, count, fresh) {
  n = split(text, lines, "\n")
  fresh = 1
  for (i = 1; i <= n; i++) {
    s = lines[i]
    if (s ~ /^\|/) {
      count = 0
      while (i <= n && lines[i] ~ /^\|/) rows[++count] = lines[i++]
      i--
      print ".PP"
      table(rows, count)
      fresh = 1
    } else if (s ~ /^- /) {
      print ".IP \\(bu 2"
      print inline(substr(s, 3))
      fresh = 0
    } else if (s ~ /^[ \t]*$/) {
      fresh = 1
    } else {
      if (fresh) print ".PP"
      sub(/^[ \t]+/, "", s)
      print inline(s)
      fresh = 0
    }
  }
}
