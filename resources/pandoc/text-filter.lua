-- A pandoc Lua filter (pandoc 2.17 or later) that keeps a document's content
-- inert in the text markup pandoc writes it in.
--
-- pandoc writes identifiers, classes, key-value pairs, raw passages and text
-- into reStructuredText, Org, AsciiDoc, roff, Texinfo and the wiki and
-- Markdown dialects as they stand: a heading's identifier holding line
-- breaks, an HTML comment holding Org keywords or a paragraph that reads as
-- a directive would include a file or run a command when the result is
-- rendered. While the document is still a tree, where its content and the
-- markup pandoc writes around it are told apart, this filter, for those
-- writers,
--
-- * makes every attribute safe: an identifier keeps only the characters a
--   name is spelt with, a class loses blanks and controls, and key-value
--   pairs, link targets and titles lose line breaks and control characters;
-- * turns every raw passage, whatever its format, into code;
-- * makes text that reads as markup of the target text there (the sections
--   for reStructuredText, Org, AsciiDoc, roff, Texinfo and the wikis below).
--
-- The XML and office writers copy raw passages of their own format (a
-- DocBook XInclude, an RTF field, an OpenDocument picture linked to a file)
-- into their result as they stand: for them, such passages become code.
--
-- Whether a word reads as markup may depend on whether pandoc wraps the line
-- before it (an Org keyword, headline or comment, an AsciiDoc attribute
-- entry). Such a word gets the mark U+FDD0, a noncharacter, in front, and the
-- program that runs pandoc settles the mark once the lines are written: the
-- markup's escape where a line starts with the word, nothing elsewhere.
--
-- Walking every element of a long document costs more than writing it, so
-- the filter first reads the document as pandoc's JSON and walks the tree
-- only for the kinds of elements that hold something to change.

local lpeg = lpeg or require("lpeg")

local mark = "\u{FDD0}"
local zeroWidth = "\u{200B}"

local writer = FORMAT
local asciidoc = writer == "asciidoc" or writer == "asciidoctor"
local roff = writer == "ms" or writer == "man"

-- The writers of text markup read by a program of its own: all their raw
-- passages become code, and their text is made inert as below.
local textWriters = {
  asciidoc = true, asciidoctor = true, commonmark = true, commonmark_x = true, dokuwiki = true, gfm = true,
  haddock = true, jira = true, man = true, markdown = true, markdown_mmd = true, markdown_phpextra = true,
  markdown_strict = true, markua = true, mediawiki = true, ms = true, muse = true, org = true, rst = true,
  texinfo = true, textile = true, xwiki = true, zimwiki = true,
}
-- The formats of raw passages that each other writer copies into its
-- result (the XML and office writers): such a passage becomes code. pandoc
-- leaves out a passage of any other format. The writers of web pages
-- (HTML, EPUB, notebooks, slide shows) keep raw HTML made only of inert
-- tags (below).
local copiedRaw = {
  docbook = { docbook = true }, docbook4 = { docbook = true, html = true }, docbook5 = { docbook = true },
  jats = { jats = true }, jats_archiving = { jats = true }, jats_articleauthoring = { jats = true },
  jats_publishing = { jats = true }, tei = { tei = true }, rtf = { rtf = true },
  opendocument = { opendocument = true }, odt = { opendocument = true }, docx = { openxml = true },
  pptx = { openxml = true }, fb2 = { fb2 = true }, icml = { icml = true },
}
local textWriter = textWriters[writer] == true
-- The format of raw passages the writer copies into its result.
local ownFormat = asciidoc and "asciidoc" or writer

----------------------------------------------------------------------------
-- Attributes

-- Code points that spell no part of a name: blanks, controls, line and
-- paragraph separators, zero-width and direction marks, noncharacters.
local function invisible(c)
  return c <= 0x20 or (c >= 0x7F and c <= 0xA0) or c == 0xAD or c == 0x1680 or c == 0x180E
    or (c >= 0x2000 and c <= 0x200F) or (c >= 0x2028 and c <= 0x202F) or (c >= 0x205F and c <= 0x206F)
    or c == 0x3000 or (c >= 0xFDD0 and c <= 0xFDEF) or c == 0xFEFF or (c >= 0xFFF9 and c <= 0xFFFB)
    or (c & 0xFFFE) == 0xFFFE
end

-- Code points that break a line for some reader of text: the controls,
-- including tabs, NEL, and the line and paragraph separators.
local function breaking(c)
  return c < 0x20 or c == 0x7F or (c >= 0x80 and c <= 0x9F) or c == 0x2028 or c == 0x2029
end

local function nameChar(c)
  if c < 0x80 then
    return (c >= 0x30 and c <= 0x39) or (c >= 0x41 and c <= 0x5A) or (c >= 0x61 and c <= 0x7A)
      or c == 0x2D or c == 0x2E or c == 0x3A or c == 0x5F -- - . : _
  end
  return not invisible(c)
end

-- Languages of code are named with "+" and "#" too (c++, c#).
local function classChar(c)
  return nameChar(c) or c == 0x2B or c == 0x23
end

-- `text` with only the code points `keep` accepts.
local function keeping(text, keep)
  if not text:find("[^%w%-%._:]") then return text end
  local kept = {}
  for _, c in utf8.codes(text) do
    if keep(c) then kept[#kept + 1] = utf8.char(c) end
  end
  return table.concat(kept)
end

-- `text` with each line break or control replaced by a space.
local function oneLine(text)
  if not text:find("[%c\128-\255]") then return text end
  local kept = {}
  for _, c in utf8.codes(text) do
    kept[#kept + 1] = breaking(c) and " " or utf8.char(c)
  end
  return table.concat(kept)
end

local function identifier(text) return keeping(text, nameChar) end
local function class(text) return keeping(text, classChar) end

-- A key-value pair's value as the writers may put it into markup of their
-- own: a code block's first line number is a number (Org and
-- reStructuredText write it into the block's opening line, where Org reads
-- the words after it as the block's arguments); Org writes a heading's
-- pairs as its properties, and the code blocks below it take "header-args"
-- ones as their arguments, which evaluate Lisp: those are left out.
local function pairValue(key, value)
  if key == "startFrom" then return value:match("^%s*(%-?%d+)") or "" end
  if writer == "org" and key:lower():find("^header%-args") then return nil end
  return oneLine(value)
end

local function safeAttr(attr)
  local classes = {}
  for _, name in ipairs(attr.classes) do
    local kept = class(name)
    if kept ~= "" then classes[#classes + 1] = kept end
  end
  local pairs = {}
  for _, pair in ipairs(attr.attributes) do
    local key = identifier(pair[1])
    local value = key ~= "" and pairValue(key, pair[2])
    if value then pairs[#pairs + 1] = { key, value } end
  end
  return pandoc.Attr(identifier(attr.identifier), classes, pairs)
end

local function withSafeAttr(element)
  element.attr = safeAttr(element.attr)
  return element
end

local function safeRows(rows)
  for _, row in ipairs(rows) do
    row.attr = safeAttr(row.attr)
    for _, cell in ipairs(row.cells) do cell.attr = safeAttr(cell.attr) end
  end
end

local function safeTable(tbl)
  tbl.attr = safeAttr(tbl.attr)
  local head = tbl.head
  head.attr = safeAttr(head.attr)
  safeRows(head.rows)
  tbl.head = head
  local bodies = tbl.bodies
  for _, body in ipairs(bodies) do
    body.attr = safeAttr(body.attr)
    safeRows(body.head)
    safeRows(body.body)
  end
  tbl.bodies = bodies
  local foot = tbl.foot
  foot.attr = safeAttr(foot.attr)
  safeRows(foot.rows)
  tbl.foot = foot
  return tbl
end

-- A link target: percent escapes for blanks and controls, which a target
-- never holds as they are; a link inside the document names an identifier,
-- reduced as identifiers are where it needs to be.
local function safeTarget(target)
  if target:sub(1, 1) == "#" then
    local name = target:sub(2):gsub("%%(%x%x)", function(hex) return string.char(tonumber(hex, 16)) end)
    if not utf8.len(name) then name = target:sub(2) end
    local kept = identifier(name)
    return kept == name and target or "#" .. kept
  end
  local kept = {}
  for _, c in utf8.codes(target) do
    if invisible(c) then
      kept[#kept + 1] = utf8.char(c):gsub(".", function(byte) return string.format("%%%02X", byte:byte()) end)
    else
      kept[#kept + 1] = utf8.char(c)
    end
  end
  return table.concat(kept)
end

----------------------------------------------------------------------------
-- The writers of web pages (HTML, EPUB, notebooks, slide shows) copy raw
-- HTML into the page, where a browser reads it as it reads the rest. A raw
-- passage stands only when every tag in it is an inert tag of formatting
-- or structure with inert attributes; any other becomes code, as in the
-- other writers. Comments are left out.

local htmlWriters = {
  html = true, html4 = true, html5 = true, epub = true, epub2 = true, epub3 = true, ipynb = true,
  dzslides = true, revealjs = true, s5 = true, slideous = true, slidy = true,
}
local htmlFormats = { html = true, html4 = true, html5 = true }

local inertTags = {}
for name in ([[a abbr b bdi bdo big blockquote br caption center cite code col colgroup dd del details dfn div
  dl dt em figcaption figure font h1 h2 h3 h4 h5 h6 hr i img ins kbd li mark ol p pre q rp rt ruby s samp
  small span strike strong sub summary sup table tbody td tfoot th thead time tr tt u ul var wbr]]):gmatch("%S+") do
  inertTags[name] = true
end
local inertAttributes = {}
for name in ([[class id title lang dir align valign width height alt name start type reversed open datetime
  colspan rowspan scope headers span abbr border cellpadding cellspacing color face size role style href
  src]]):gmatch("%S+") do
  inertAttributes[name] = true
end

-- An address a page may hold: web and mail addresses, places in the page,
-- and addresses relative to it; a picture's only the web's or a file in
-- the document's folder. Blanks and controls, which a browser drops from
-- an address, are dropped before it is read; a character reference, which
-- it resolves, is not let into a scheme.
local function inertAddress(value, picture)
  local address = value:gsub("[%c%s]", ""):lower()
  local scheme = address:match("^([^/?#]*):")
  if scheme then
    return scheme == "http" or scheme == "https" or (not picture and scheme == "mailto")
  end
  if address:match("^[^/?#]*&") then return false end
  if picture then
    return not (address:find("^[/\\]") or address:find("%.%.") or address:find("^~"))
  end
  return true
end

-- A style that loads nothing and runs nothing.
local function inertStyle(value)
  local style = value:lower()
  return not (style:find("url", 1, true) or style:find("expression", 1, true) or style:find("\\", 1, true)
    or style:find("@import", 1, true) or style:find("&", 1, true) or style:find("behavior", 1, true))
end

local function inertAttribute(name, value)
  if not inertAttributes[name] then return false end
  if name == "href" then return inertAddress(value, false) end
  if name == "src" then return inertAddress(value, true) end
  if name == "style" then return inertStyle(value) end
  return true
end

local htmlAttribute = lpeg.P{
  "attribute",
  attribute = lpeg.S" \t\r\n\f"^1 * lpeg.C((1 - lpeg.S" \t\r\n\f/>=\"'")^1)
    * (lpeg.S" \t\r\n\f"^0 * "=" * lpeg.S" \t\r\n\f"^0 * lpeg.V"value")^-1,
  value = '"' * lpeg.C((1 - lpeg.P'"')^0) * '"' + "'" * lpeg.C((1 - lpeg.P"'")^0) * "'"
    + lpeg.C((1 - lpeg.S" \t\r\n\f>\"'=<`")^1),
}

-- Whether the tag `tag` ("<…>") is inert.
local function inertTag(tag)
  local closing, name, rest = tag:match("^<(/?)(%a[%w]*)(.-)/?>$")
  if not name or not inertTags[name:lower()] then return false end
  if closing == "/" then return rest:find("^%s*$") ~= nil end
  local at = 1
  while true do
    local attribute, value, after = lpeg.match(htmlAttribute * lpeg.Cp(), rest, at)
    if not attribute then break end
    if type(value) == "number" then after, value = value, "" end
    if not inertAttribute(attribute:lower(), value) then return false end
    at = after
  end
  return rest:sub(at):find("^%s*$") ~= nil
end

-- The raw HTML `text` without its comments if every tag in it is inert.
local function inertHtml(text)
  local kept = text:gsub("<!%-%-.-%-%->", "")
  local at = 1
  while true do
    local open = kept:find("<", at, true)
    if not open then break end
    local close = kept:find(">", open, true)
    if not close or not inertTag(kept:sub(open, close)) then return nil end
    at = close + 1
  end
  return kept
end

-- An element's attribute as a web page's writer writes it, into the tag:
-- without the key-value pairs that run a script (event handlers), load
-- something (a style with an address) or name an address that is not inert.
local addressKeys = { href = false, src = true, action = false, formaction = false, background = true, poster = true,
  srcdoc = false, xmlns = false }
local function inertPair(key, value)
  key = key:lower():gsub("^data%-", "", 0)
  if key:find("^on") then return false end
  if key == "style" then return inertStyle(value) end
  if key == "srcdoc" then return false end
  if addressKeys[key] ~= nil then return inertAddress(value, addressKeys[key]) end
  return true
end

local function htmlAttr(element)
  local pairs = {}
  for _, pair in ipairs(element.attr.attributes) do
    if inertPair(pair[1], pair[2]) then pairs[#pairs + 1] = { pair[1], pair[2] } end
  end
  if #pairs == #element.attr.attributes then return nil end
  element.attr = pandoc.Attr(element.attr.identifier, element.attr.classes, pairs)
  return element
end

local function htmlRaw(raw, asCode)
  local format = raw.format:lower()
  if not htmlFormats[format] then return nil end
  local kept = inertHtml(raw.text)
  if not kept then return asCode(raw.text) end
  if kept == raw.text then return nil end
  raw.text = kept
  return raw
end

-- Addresses that run a script or show a page of their own when followed:
-- the scheme's colon is percent-escaped, so that each is a relative address
-- naming nothing.
local function runnableTarget(target, picture)
  local scheme = target:match("^(%a[%w+.-]*):")
  if not scheme then return target end
  local lower = scheme:lower()
  local data = lower == "data" and not (not picture and target:sub(#scheme + 2):lower():find("^image/")
    or picture and not target:sub(#scheme + 2):lower():find("^text/html"))
  if lower == "javascript" or lower == "vbscript" or lower == "livescript" or data then
    return scheme .. "%3A" .. target:sub(#scheme + 2)
  end
  return target
end

----------------------------------------------------------------------------
-- reStructuredText reads ".." and a blank as explicit markup at the start of
-- a body element: at the start of a paragraph, a heading, a list item, a
-- table cell or a term. A backslash makes it text.

-- Elements the writers spell as their bare content: a word may run through
-- them.
local transparent = { Span = true, SmallCaps = true, Cite = true }
local breaks = { Space = true, SoftBreak = true, LineBreak = true }

-- The first characters (more than `wanted`, or all there are) of the word
-- that starts at inlines[i], and whether the word ended before the list did.
-- `spelt` gives the text a writer puts around an element it does not look
-- through, if any.
local function lead(inlines, i, found, wanted, spelt)
  while i <= #inlines do
    local element = inlines[i]
    if element.t == "Str" then
      found = found .. element.text
    elseif transparent[element.t] or (spelt and spelt[element.t]) then
      if spelt and spelt[element.t] then found = found .. spelt[element.t][1] end
      local ended
      found, ended = lead(element.content, 1, found, wanted, spelt)
      if ended then return found, true end
      if spelt and spelt[element.t] then found = found .. spelt[element.t][2] end
    else
      return found, true
    end
    if #found > wanted then return found, true end
    i = i + 1
  end
  return found, false
end

-- The last characters (a few at least) of the word that ends at inlines[i].
local function trail(inlines, i, found, spelt)
  while i >= 1 do
    local element = inlines[i]
    if element.t == "Str" then
      found = element.text .. found
    elseif transparent[element.t] or (spelt and spelt[element.t]) then
      if spelt and spelt[element.t] then found = spelt[element.t][2] .. found end
      local ended
      found, ended = trail(element.content, #element.content, found, spelt)
      if ended then return found, true end
      if spelt and spelt[element.t] then found = spelt[element.t][1] .. found end
    else
      return found, true
    end
    if #found > 5 then return found, true end
    i = i - 1
  end
  return found, false
end

-- Code points docutils takes for blanks (Python's whitespace), which it
-- strips from a line's start when it reads an indented block.
local function pythonBlank(c)
  return (c >= 0x09 and c <= 0x0D) or (c >= 0x1C and c <= 0x20) or c == 0x85 or c == 0xA0 or c == 0x1680
    or (c >= 0x2000 and c <= 0x200A) or c == 0x2028 or c == 0x2029 or c == 0x202F or c == 0x205F or c == 0x3000
end

-- `text` without the blanks docutils strips at its start.
local function withoutLeadingBlanks(text)
  if not text:find("^[%s%c\128-\255]") then return text end
  for at, c in utf8.codes(text) do
    if not pythonBlank(c) then return text:sub(at) end
  end
  return ""
end

-- Formatting the writer spells as nothing when it holds nothing but blanks.
local formatting = {
  Emph = true, Strong = true, Underline = true, Strikeout = true, Superscript = true, Subscript = true,
  SmallCaps = true, Quoted = true, Span = true, Cite = true,
}

-- Whether `element` writes nothing docutils reads before a body element's
-- text: a blank, or formatting that holds only blanks.
local function blankInline(element)
  if breaks[element.t] then return true end
  if element.t == "Str" then return withoutLeadingBlanks(element.text) == "" end
  if not formatting[element.t] then return false end
  for _, inner in ipairs(element.content) do
    if not blankInline(inner) then return false end
  end
  return true
end

-- The first characters docutils reads of a body element whose text is
-- `inlines`, blanks at its start passed over, and whether they ended before
-- the list did.
local function rstLead(inlines, found)
  for _, element in ipairs(inlines) do
    if found ~= "" and (breaks[element.t] or not (element.t == "Str" or transparent[element.t])) then
      return found, true
    end
    if element.t == "Str" then
      found = withoutLeadingBlanks(found .. element.text)
    elseif transparent[element.t] then
      local ended
      found, ended = rstLead(element.content, found)
      if ended then return found, true end
    elseif not blankInline(element) then
      return found, true
    end
    if #found >= 2 then return found, true end
  end
  return found, false
end

local function rstText(inlines)
  if #inlines == 0 or rstLead(inlines, ""):sub(1, 2) ~= ".." then return nil end
  inlines:insert(1, pandoc.RawInline("rst", "\\"))
  return inlines
end

----------------------------------------------------------------------------
-- Org reads "#+" as a keyword or block, a word of stars as a headline and a
-- lone "#" as a comment at a line's start, and "src_" and "call_" at a
-- word's start and "{{{" anywhere as code to run (an inline source block, a
-- call of a named block, a macro). AsciiDoc reads ":name:" at a line's start
-- as an attribute entry, and "image:" and "icon:" anywhere as a picture it
-- may read into the result.

-- Patterns of the sequences that are code wherever they stand, and the text
-- put in to keep them words.
local inlineCode = {}
local braces = { pattern = "{{", split = function() return "{" .. zeroWidth .. "{" end }
if writer == "org" then
  -- Besides: "@@format:…@@", a passage of the export's own format, and
  -- "\name" or "\(", a LaTeX fragment the LaTeX export copies.
  inlineCode = {
    { pattern = "%f[%w]src_", split = function() return "src" .. zeroWidth .. "_" end },
    { pattern = "%f[%w]call_", split = function() return "call" .. zeroWidth .. "_" end },
    braces,
    { pattern = "@@", split = function() return "@" .. zeroWidth .. "@" end },
    { pattern = "\\([%a%(%[])", split = function(after) return "\\" .. zeroWidth .. after end },
  }
elseif asciidoc then
  -- Besides: "pass:[…]" and "+++…+++", passages copied as they are into
  -- the page, and "link:" with a target of any scheme.
  inlineCode = {
    { pattern = "image:", split = function() return "ima" .. zeroWidth .. "ge:" end },
    { pattern = "icon:", split = function() return "ic" .. zeroWidth .. "on:" end },
    { pattern = "pass:", split = function() return "pa" .. zeroWidth .. "ss:" end },
    { pattern = "link:", split = function() return "li" .. zeroWidth .. "nk:" end },
    { pattern = "%+%+%++", split = function(run) return (run:gsub("%+", "+" .. zeroWidth):sub(1, -#zeroWidth - 1)) end },
  }
elseif writer == "xwiki" or writer == "dokuwiki" or writer == "zimwiki" then
  -- A wiki's macros, inclusions and pictures open with "{{".
  inlineCode = { braces }
end

-- Elements the Org writer spells around their content with an underscore,
-- which may complete "src_" or "call_".
local orgSpelt = writer == "org" and { Underline = { "_", "_" }, Subscript = { "_{", "}" } } or nil

local function breakInlineCode(text)
  for _, code in ipairs(inlineCode) do
    text = text:gsub(code.pattern, code.split)
  end
  return text
end

-- Whether one of the sequences is cut by the border between `before` and
-- `after`, text that the writer joins.
local function codeAcross(before, after)
  local joined = before .. after
  for _, code in ipairs(inlineCode) do
    local from = 1
    while true do
      local first, last = joined:find(code.pattern, from)
      if not first then break end
      if first <= #before and last > #before then return true end
      from = first + 1
    end
  end
  return false
end

local joinable = { Str = true }
for name in pairs(transparent) do joinable[name] = true end
if orgSpelt then
  for name in pairs(orgSpelt) do joinable[name] = true end
end

-- The characters that start a word needing the mark.
local markedStart = writer == "org" and "^[#*:]" or (asciidoc and "^[:/]") or nil

local function lineText(inlines)
  local result = pandoc.List()
  local changed = false
  for i, element in ipairs(inlines) do
    if i > 1 and joinable[element.t] and joinable[inlines[i - 1].t]
        and codeAcross(trail(inlines, i - 1, "", orgSpelt), lead(inlines, i, "", 6, orgSpelt)) then
      result:insert(pandoc.RawInline(ownFormat, zeroWidth))
      changed = true
    end
    if element.t == "Str" then
      if markedStart and element.text:find(markedStart) then
        result:insert(pandoc.RawInline(ownFormat, mark))
        changed = true
      end
      local text = breakInlineCode(element.text)
      if text ~= element.text then
        element = pandoc.Str(text)
        changed = true
      end
    end
    result:insert(element)
  end
  return changed and result or nil
end

-- Org ends a block at the first line that reads as its end, and a headline
-- ends it too; such lines inside a block get the comma Org takes off again
-- when it reads the block. Org takes one comma off any line that starts
-- with commas before "*" or "#+", indented or not, so each such line gets one.
local function orgCodeText(text)
  return (("\n" .. text):gsub("\n([ \t]*)(,*%*)", "\n%1,%2"):gsub("\n([ \t]*)(,*#%+)", "\n%1,%2")):sub(2)
end

-- `text` without the blanks, controls and invisible characters at its ends.
local function trimmed(text)
  if not text:find("^[%s%c\128-\255]") and not text:find("[%s%c\128-\255]$") then return text end
  local first, last = 1, #text
  for at, c in utf8.codes(text) do
    if not invisible(c) then break end
    first = at + #utf8.char(c)
  end
  while last >= first do
    local at = utf8.offset(text, 0, last)
    if not invisible(utf8.codepoint(text, at)) then break end
    last = at - 1
  end
  return text:sub(first, last)
end

-- Org reads inline code as verbatim text only if it neither starts nor
-- ends with a blank, and ends it at an "=" after a character other than a
-- blank and before a blank (a zero-width space among them) or a punctuation
-- mark. The code loses its blanks at the ends, and a run of "=" that Org
-- would take for the end gets a zero-width space before each "=", where no
-- "=" ends verbatim text.
local function orgInlineCodeText(text)
  local code = trimmed(oneLine(text))
  if not code:find("=", 1, true) then return code end
  return (code:gsub("(=+)()", function(run, after)
    local next = code:sub(after, after)
    if next ~= "" and (next:find("[%s%-%.,:!%?;'\")}%[\\]") or next:byte() >= 0x80) then
      return (run:gsub("=", zeroWidth .. "="))
    end
    return run
  end))
end

-- AsciiDoc ends a listing or literal block at the first line that repeats
-- its delimiter (after its trailing blanks), and has no escape for such a line: a block holding one is
-- written with a longer delimiter.
local function asciidocCodeBlock(block)
  local delimiter = #block.classes > 0 and "-" or "."
  local closes, longest = false, 0
  for line in (block.text .. "\n"):gmatch("([^\n]*)\n") do
    line = line:gsub("%s+$", "") -- AsciiDoc reads lines without their trailing blanks
    if line:find("^%" .. delimiter .. "+$") then
      closes = closes or #line == 4
      longest = math.max(longest, #line)
    end
  end
  if not closes then return block end
  local fence = delimiter:rep(longest + 1)
  local head = #block.classes > 0 and ("[source," .. table.concat(block.classes, ",") .. "]\n") or ""
  return pandoc.RawBlock("asciidoc", head .. fence .. "\n" .. block.text .. "\n" .. fence)
end

-- AsciiDoc reads a picture's alternate text and title inside the macro's
-- attribute list, where a comma, an "=" or a "]" would start an attribute of
-- the text's own (the option that reads the picture into the result): both
-- are quoted as the list quotes a value.
local function asciidocQuoted(text)
  return '"' .. text:gsub("\\", "\\\\"):gsub('"', '\\"'):gsub("%]", "\\]") .. '"'
end

-- AsciiDoc writes a link whose scheme names one of its macros as that macro.
local asciidocMacros = { image = true, icon = true }

-- Texinfo ends a verbatim block at the first line "@end verbatim", and has
-- no escape inside one: a block holding such a line is written as an
-- example, where "@", "{" and "}" are escaped.
local function texinfoCodeBlock(block)
  if not ("\n" .. block.text):find("\n%s*@end%s+verbatim") then return block end
  return pandoc.RawBlock("texinfo", "@example\n" .. block.text:gsub("[@{}]", "@%0") .. "\n@end example")
end

----------------------------------------------------------------------------
-- roff reads a line starting with "." or "'" as a request; a highlighted
-- code block spells each line through a string, whose text still starts the
-- line. Such a block is written plain, where each line is escaped.

local function roffCodeBlock(block)
  if #block.classes > 0 and ("\n" .. block.text):find("\n['.]") then
    block.classes = {}
  end
  return block
end

-- The ms writer copies a heading's words into pdfmark's outline entry,
-- `.pdfhref O level "words"`, escaping nothing there: pdfmark reads a "."
-- or "'" at the entry's start as a request, a quote ends the argument, and
-- a line break in math starts a line of its own. Raw roff passages are left
-- out of the entry: a quote is written as groff's own name for it, and the
-- characters that open a request at the heading's start as themselves
-- behind a zero-width escape. The heading shows the same words.
-- `text` as elements made by `make`, with each quote written as groff's
-- name for it.
local function msQuotes(text, make)
  local inlines = pandoc.List()
  for piece, quote in (text .. "\0"):gmatch('([^"]*)(["\0])') do
    if piece ~= "" then inlines:insert(make(piece)) end
    if quote == '"' then inlines:insert(pandoc.RawInline("ms", "\\(dq")) end
  end
  return inlines
end

local function msHeader(header)
  local changed = false
  header.content = header.content:walk({
    Math = function(element)
      local text = oneLine(element.text)
      if text == element.text then return nil end
      element.text = text
      changed = true
      return element
    end,
    Str = function(element)
      if not element.text:find('"', 1, true) then return nil end
      changed = true
      return msQuotes(element.text, pandoc.Str)
    end,
    Code = function(element)
      if not element.text:find('"', 1, true) then return nil end
      changed = true
      return msQuotes(element.text, function(piece) return pandoc.Code(piece, element.attr) end)
    end,
  })
  local first = header.content[1]
  while first and breaks[first.t] do
    header.content:remove(1)
    first = header.content[1]
    changed = true
  end
  if first and (first.t == "Str" or first.t == "Code") and first.text:find("^['.]") then
    local opening, rest = first.text:match("^(['.%s]+)(.*)$")
    local raw = opening:gsub("%s", ""):gsub("'", "\\&\\(aq"):gsub("%.", "\\&.")
    header.content[1] = pandoc.RawInline("ms", raw)
    if rest ~= "" then
      first.text = rest
      header.content:insert(2, first)
    end
    changed = true
  end
  return changed and header or nil
end

----------------------------------------------------------------------------
-- The elements

local function codeBlock(block)
  block.attr = safeAttr(block.attr)
  if writer == "org" then block.text = orgCodeText(block.text) end
  if roff then block = roffCodeBlock(block) end
  if asciidoc then return asciidocCodeBlock(block) end
  if writer == "texinfo" then return texinfoCodeBlock(block) end
  return block
end

local function code(element)
  element.attr = safeAttr(element.attr)
  element.text = oneLine(element.text)
  if writer == "org" then element.text = orgInlineCodeText(element.text) end
  return element
end

-- A word holds no blank at its start and no line break or control: the
-- writers copy them as they are, so that a line of the result would start
-- inside the word, or a program would drop the control and read the rest
-- of the line as markup (groff drops most controls, then reads a line's
-- leading "." as a request). Each becomes a space, and the word starts
-- with its first character that is no blank.
local function str(element)
  if not element.text:find("^[%s%c\128-\255]") and not element.text:find("[%c\128-\255]") then return nil end
  local text = oneLine(element.text):gsub("^%s+", "")
  if text == element.text then return nil end
  return pandoc.Str(text)
end

-- Org reads a line of math whose first characters are "#+", a comment or a
-- headline as such, before it reads the math; each such line gets the mark
-- the program running pandoc settles. Texinfo reads "@" commands in math,
-- which pandoc writes as it stands where it cannot convert it: math holding
-- an "@" is written as code, which pandoc escapes.
local function mathElement(element)
  if writer == "org" then
    local text = ("\n" .. element.text):gsub("\n([ \t]*)([#*])", "\n%1" .. mark .. "%2"):sub(2)
    if text == element.text then return nil end
    element.text = text
    return element
  end
  if writer == "texinfo" and element.text:find("@", 1, true) then return pandoc.Code(oneLine(element.text)) end
  return nil
end

-- Texinfo's writer copies a link's target into "@url{…}" as it stands
-- when the link's text is its target; its "@", braces and commas are markup
-- there. They are written percent-escaped, as the writer escapes braces in
-- the target of other links (an address to write to is escaped by it).
local function texinfoTarget(target)
  if writer ~= "texinfo" or target:find("^mailto:") then return target end
  return (target:gsub("[@{},]", function(c) return string.format("%%%02X", c:byte()) end))
end

local function link(element)
  element.attr = safeAttr(element.attr)
  element.target = runnableTarget(texinfoTarget(safeTarget(element.target)), false)
  element.title = oneLine(element.title)
  if asciidoc then
    local scheme = element.target:match("^(%a[%w+.-]*):")
    if scheme and asciidocMacros[scheme:lower()] then
      element.target = scheme .. "%3A" .. element.target:sub(#scheme + 2)
    end
  end
  return element
end

-- Texinfo's writer copies a picture's name into "@image{…}" with its
-- percent escapes undone and nothing escaped, where "@", braces and commas
-- are markup, and no name can hold them: they are left out, as they are
-- or escaped.
local function texinfoPicture(src)
  if writer ~= "texinfo" then return src end
  return (src:gsub("[@{},]", ""):gsub("%%40", ""):gsub("%%7[BbDd]", ""):gsub("%%2[Cc]", ""))
end

local function image(element)
  element.attr = safeAttr(element.attr)
  element.src = runnableTarget(texinfoPicture(safeTarget(element.src)), true)
  element.title = oneLine(element.title)
  if asciidoc then
    local alt = pandoc.utils.stringify(element.caption)
    if alt:find('[,=%]"%%]') then element.caption = { pandoc.Str(asciidocQuoted(alt)) } end
    if element.title:find('[%]"]') then element.title = element.title:gsub('"', '\\"'):gsub("%]", "\\]") end
  end
  return element
end

-- A raw passage, whatever its format, is code: its text is shown as it is,
-- and nothing in it is markup of the result.
-- Org reads a line that starts with stars and a blank as a headline, and
-- writes bold text so whose first characters are blanks: they go before it,
-- where they are the same words.
local function orgStrong(element)
  local content = element.content
  if #content == 0 or not breaks[content[1].t] then return nil end
  local inlines = pandoc.List()
  while #content > 0 and breaks[content[1].t] do inlines:insert(content:remove(1)) end
  element.content = content
  inlines:insert(element)
  return inlines
end

local function rawBlock(raw)
  return codeBlock(pandoc.CodeBlock(raw.text))
end

local function rawInline(raw)
  return code(pandoc.Code(raw.text))
end

local function text(inlines)
  if writer == "rst" then return rstText(inlines) end
  return lineText(inlines)
end

-- Metadata that is a plain string (pandoc's own format holds such) is
-- written where the template puts it as it stands, line breaks and all,
-- and pandoc may wrap its line before any of its words: each string
-- becomes words, which the writer escapes and this filter treats as text.
local function metaWords(value)
  local kind = pandoc.utils.type(value)
  if kind == "string" then
    local words = pandoc.List()
    for word in oneLine(value):gmatch("%S+") do
      if #words > 0 then words:insert(pandoc.Space()) end
      words:insert(pandoc.Str(word))
    end
    return pandoc.MetaInlines(words)
  elseif kind == "Meta" or kind == "List" or kind == "table" then
    for key, inner in pairs(value) do value[key] = metaWords(inner) end
  end
  return value
end

----------------------------------------------------------------------------
-- What the document holds that needs changing, and where, read from its
-- JSON: the kinds of elements to filter, and the places in the JSON whose
-- top-level block (or the metadata) is walked. Each test may find a place
-- where nothing needs changing, never miss one that does.

local P, S, V, C, Ct, Cp = lpeg.P, lpeg.S, lpeg.V, lpeg.C, lpeg.Ct, lpeg.Cp
-- A JSON string's text as written, escapes and all.
local jsonString = P'"' * C(((1 - S'"\\') + P"\\" * P(1))^0) * P'"'
local strings = P"[" * Ct((jsonString * (P"," * jsonString)^0)^-1) * P"]"
local pairList = P"[" * Ct((strings * (P"," * strings)^0)^-1) * P"]"
-- An attribute (identifier, classes, key-value pairs) and a pair of strings
-- (a link's target and title).
local attrJson = P"[" * jsonString * P"," * strings * P"," * pairList * P"]"
local pairJson = P"[" * jsonString * P"," * jsonString * P"]"
-- The content of code or a code block: an attribute and the text.
local codeJson = P"[" * attrJson * P"," * jsonString
-- Any JSON value, and where each element of an array starts.
local jsonValue = P{ "value",
  value = V"string" + V"array" + V"object" + S"-0123456789.eE+"^1 + P"true" + P"false" + P"null",
  string = P'"' * ((1 - S'"\\') + P"\\" * P(1))^0 * P'"',
  array = P"[" * (V"value" * (P"," * V"value")^0)^-1 * P"]",
  object = P"{" * (V"string" * P":" * V"value" * (P"," * V"string" * P":" * V"value")^0)^-1 * P"}",
}
local elementStarts = P"[" * Ct((Cp() * jsonValue * P","^-1)^0) * P"]"

-- Escapes of characters that are no line breaks or controls.
local function plainEscapes(written)
  return not written:gsub('\\[\\"/]', ""):find("\\", 1, true)
end

local function attrSafe(id, classes, pairs)
  if not plainEscapes(id) or identifier(id) ~= id then return false end
  for _, name in ipairs(classes) do
    if not plainEscapes(name) or class(name) ~= name then return false end
  end
  for _, pair in ipairs(pairs) do
    if #pair ~= 2 or not plainEscapes(pair[1]) or identifier(pair[1]) ~= pair[1]
        or not plainEscapes(pair[2]) or pairValue(pair[1], pair[2]) ~= pair[2] then
      return false
    end
  end
  return true
end

local function targetSafe(target, title)
  if not plainEscapes(target) or not plainEscapes(title) or oneLine(title) ~= title then return false end
  if safeTarget(target) ~= target or texinfoPicture(target) ~= target or texinfoTarget(target) ~= target
      or runnableTarget(target, false) ~= target or runnableTarget(target, true) ~= target then
    return false
  end
  if asciidoc then
    local scheme = target:match("^(%a[%w+.-]*):")
    if scheme and asciidocMacros[scheme:lower()] then return false end
  end
  return true
end

-- Whether a written JSON string holds a line for which `test` is true.
-- Escaped line breaks are "\n"; a string test is a pattern.
local function anyLine(written, test)
  for line in (written .. "\\n"):gmatch("(.-)\\n") do
    if type(test) == "string" and line:find(test) or type(test) == "function" and test(line) then return true end
  end
  return false
end

-- A written code line that Org would read as a block's end or a headline:
-- blanks (escaped tabs among them), commas, then "*" or "#+".
local function orgCodeLine(line)
  repeat
    local before = line
    line = line:gsub("^ +", ""):gsub("^\\t", "")
  until line == before
  return line:find("^,*%*") ~= nil or line:find("^,*#%+") ~= nil
end

-- Elements whose JSON opens with their attribute and that stand inside a
-- paragraph: changing them takes a walk through every inline element.
local inlineOwners = { Span = true, Code = true, Link = true, Image = true }

-- The places found, and the kinds of elements the walk changes.
local Survey = {}
Survey.__index = Survey

function Survey.new(json)
  return setmetatable({ json = json, places = {}, filter = {} }, Survey)
end

-- Notes a place that needs the functions of `filter` (element name to
-- function).
function Survey:note(place, filter)
  self.places[#self.places + 1] = place
  for name, fn in pairs(filter) do self.filter[name] = fn end
end

-- Each place where `text` is written, for which `near` (given the place) is
-- true if given.
function Survey:each(text, filter, near)
  local at = 1
  while true do
    local found = self.json:find(text, at, true)
    if not found then return end
    if not near or near(found) then self:note(found, filter) end
    at = found + 1
  end
end

-- Each string of the JSON that starts with one of `starts`. Each is looked
-- for as it stands, the string's opening checked where it is found: the
-- opening quote is the commonest character of the JSON, a poor one to look
-- for.
function Survey:stringStarts(starts, filter)
  for _, start in ipairs(starts) do
    self:each(start, filter, function(found) return self.json:sub(found - 5, found - 1) == '"c":"' end)
  end
end

-- Each element whose JSON starts with `prefix` and goes on with an
-- attribute and a string (code, code blocks), whose text `test` finds
-- needing a change or cannot be read.
function Survey:code(prefix, test, filter)
  self:each(prefix, filter, function(found)
    local _, _, _, written = lpeg.match(codeJson, self.json, found + #prefix)
    return not written or test(written)
  end)
end

-- Each attribute, link target or title that needs changing: each is written
-- as a JSON array that opens with a string. A changed identifier changes
-- the links to it too.
function Survey:attributes()
  local json = self.json
  local blockChanged = false
  local at = 1
  while true do
    local start = json:find('["', at, true)
    if not start then break end
    if not json:find('^%["",%[%],%[%]%]', start) then
      local id, classes, pairs = lpeg.match(attrJson, json, start)
      if id then
        if not attrSafe(id, classes, pairs) then
          local owner = json:sub(math.max(1, start - 24), start - 1):match('"t":"(%a+)","c":%[$')
          if inlineOwners[owner] then
            self:note(start, { Span = withSafeAttr, Code = code, Link = link, Image = image })
          else
            self:note(start, { Header = withSafeAttr, Div = withSafeAttr, Table = safeTable, CodeBlock = codeBlock })
            blockChanged = true
          end
        end
      else
        local target, title = lpeg.match(pairJson, json, start)
        if target and not targetSafe(target, title) then self:note(start, { Link = link, Image = image }) end
      end
    end
    at = start + 1
  end
  if blockChanged then self:each('["#', { Link = link }) end
end

-- Each string that may start the text of a body element with "." after
-- any blanks: a string starting with "." that is the first element of its
-- list or follows an element that may write nothing (a blank, formatting
-- that holds nothing or ends with a blank, an empty string or one ending
-- with a character other than ASCII), and each string starting with a
-- blank docutils strips (controls among them are found with them).
function Survey:dotsStartingText(filter)
  local json = self.json
  self:each('{"t":"Str","c":".', filter, function(found)
    local before = json:sub(math.max(1, found - 64), found - 1):gsub("[%]},]+$", "")
    return before:sub(-1) == "[" or before:find('"c":""$') ~= nil or before:find('"Space"$') ~= nil
      or before:find('Break"$') ~= nil or before:find('[\128-\255]"$') ~= nil
  end)
  local blanks = { "\u{85}", "\u{A0}", "\u{1680}", "\u{2028}", "\u{2029}", "\u{202F}", "\u{205F}", "\u{3000}" }
  for c = 0x2000, 0x200A do blanks[#blanks + 1] = utf8.char(c) end
  self:stringStarts(blanks, filter)
end

-- The start of the JSON string that holds the character at `at`, if it
-- starts no more than `within` bytes before: the last quote before `at`
-- that no backslash escapes.
local function stringStart(json, at, within)
  for i = at - 1, math.max(1, at - within), -1 do
    if json:byte(i) == 34 then
      local slashes = 0
      while json:byte(i - slashes - 1) == 92 do slashes = slashes + 1 end
      if slashes % 2 == 0 then return i end
    end
  end
  return nil
end

-- Each word (a Str) that holds a line break or a control, escaped in the
-- JSON or as it is, or starts with a blank. A break found in a string that
-- is no word (a code block's text, say) passes over the rest of that string.
-- Each sequence is looked for as it stands (a backslash, a lead byte), the
-- rest checked where it is found.
function Survey:controlsInWords(filter)
  local json = self.json
  local sequences = {
    { "\\", function(found) return json:find("^[nrtu]", found + 1) ~= nil end },
    { "\127" },
    { "\194", function(found) local byte = json:byte(found + 1) return byte >= 0x80 and byte <= 0x9F end },
    { "\226\128", function(found) local byte = json:byte(found + 2) return byte == 0xA8 or byte == 0xA9 end },
  }
  for _, sequence in ipairs(sequences) do
    local text, wanted = sequence[1], sequence[2]
    local at, skipTo = 1, 0
    while true do
      local found = json:find(text, at, true)
      if not found then break end
      if found > skipTo and (not wanted or wanted(found)) then
        local start = stringStart(json, found, 4096)
        if not start or json:sub(start - 15, start - 1) == '{"t":"Str","c":' then
          self:note(found, filter)
        else
          skipTo = lpeg.match(P'"' * ((1 - S'"\\') + P"\\" * P(1))^0 * P'"' * Cp(), json, start) or found
        end
      end
      at = found + (text == "\\" and 2 or 1)
    end
  end
  self:stringStarts({ " " }, filter)
end

local function survey(json)
  local places = Survey.new(json)
  places:each('RawBlock"', { RawBlock = rawBlock })
  places:each('RawInline"', { RawInline = rawInline })
  places:attributes()
  places:controlsInWords({ Str = str, Inlines = text })
  if json:find('"t":"MetaString"', 1, true) then
    places.metaStrings = true
    places:note(1, { Str = str, Inlines = text })
  end
  places:code('Code","c":', function(written)
    return not plainEscapes(written) or written:find("\127") or written:find("\194[\128-\159]")
      or written:find("\226\128[\168\169]")
  end,
              { Code = code })
  if writer == "org" then
    places:each('"t":"Math"', { Math = mathElement })
  elseif writer == "texinfo" then
    places:each('"t":"Math"', { Math = mathElement }, function(found)
      local quoted = lpeg.match(P'"t":"Math","c":[{"t":"' * (1 - P'"')^1 * P'"},' * jsonString, json, found)
      return not quoted or quoted:find("@", 1, true)
    end)
  end
  local inlines = { Inlines = text }
  if writer == "rst" then
    places:dotsStartingText(inlines)
  elseif writer == "org" then
    -- A word that may start a line, a sequence inside one string, or a
    -- string that may finish a sequence begun before it.
    for _, sequence in ipairs({ "src_", "call_", "{{", '"c":"{', 'Underline"', 'Subscript"' }) do
      places:each(sequence, inlines)
    end
    places:stringStarts({ "#", "*", "_", "c_", "rc_", "l_", "ll_", "all_", "@", "\\\\" }, inlines)
    -- Colons are everywhere in the JSON: a string's opening is looked for.
    places:each('"c":":', inlines)
    places:each("@@", inlines)
    places:each("\\\\", inlines)
    for _, blank in ipairs({ "Space", "SoftBreak", "LineBreak" }) do
      places:each('"t":"Strong","c":[{"t":"' .. blank .. '"', { Strong = orgStrong })
    end
    places:code('Code","c":', function(written)
      return not plainEscapes(written) or orgInlineCodeText(written) ~= written
    end, { Code = code })
    places:code('CodeBlock","c":', function(written) return anyLine(written, orgCodeLine) end, { CodeBlock = codeBlock })
  elseif asciidoc then
    for _, sequence in ipairs({ "image:", "icon:", "pass:", "link:", '"c":":', '"c":"/', "+" }) do
      places:each(sequence, inlines)
    end
    places:stringStarts({ "mage:", "age:", "ge:", "e:", "con:", "on:", "n:", "ass:", "ss:", "s:", "ink:", "nk:", "k:" },
                        inlines)
    places:each('"t":"Image"', { Image = image })
    places:code('CodeBlock","c":', function(written)
      return anyLine(written, "^%-%-%-%-") or anyLine(written, "^%.%.%.%.")
    end, { CodeBlock = codeBlock })
  elseif writer == "texinfo" then
    places:code('CodeBlock","c":', function(written) return written:find("@end", 1, true) ~= nil end,
                { CodeBlock = codeBlock })
  elseif inlineCode[1] == braces then
    -- Braces open every element of the JSON: those in strings are looked for.
    places:each("{{", inlines)
    places:each('"c":"{', inlines)
  elseif roff then
    places:code('CodeBlock","c":', function(written) return anyLine(written, "^['.]") end, { CodeBlock = codeBlock })
    if writer == "ms" then places:each('"t":"Header"', { Header = msHeader }) end
  end
  return places
end

-- The index of the last of the ascending `starts` not after `place`, or 0.
local function containing(starts, place)
  local low, high = 1, #starts
  local found = 0
  while low <= high do
    local middle = (low + high) // 2
    if starts[middle] <= place then
      found, low = middle, middle + 1
    else
      high = middle - 1
    end
  end
  return found
end

-- The document with the blocks and the metadata that hold a place walked
-- with `filter`, or the whole document walked where its blocks cannot be
-- told apart in the JSON.
local function walked(doc, json, places, filter)
  local list = json:find('"blocks":[', 1, true)
  local ok, starts = pcall(lpeg.match, elementStarts, json, list and list + 9 or #json + 1)
  if not ok or not starts or #starts ~= #doc.blocks then return doc:walk(filter) end
  local touched, metadata = {}, false
  for _, place in ipairs(places) do
    local index = containing(starts, place)
    if index == 0 then metadata = true else touched[index] = true end
  end
  local blocks = pandoc.List()
  for index, block in ipairs(doc.blocks) do
    if touched[index] then
      blocks:extend(pandoc.Blocks({ block }):walk(filter))
    else
      blocks:insert(block)
    end
  end
  doc.blocks = blocks
  if metadata then doc.meta = pandoc.Pandoc({}, doc.meta):walk(filter).meta end
  return doc
end

-- The XML and office writers: their own raw passages become code. Looking
-- for raw passages in the JSON costs less than a walk that stops at each.
local function rawOnly()
  local copied = copiedRaw[writer] or {}
  local web = htmlWriters[writer]
  local walk = {
    RawBlock = function(raw)
      if copied[raw.format:lower()] then return pandoc.CodeBlock(raw.text) end
      if web then return htmlRaw(raw, pandoc.CodeBlock) end
    end,
    RawInline = function(raw)
      if copied[raw.format:lower()] then return pandoc.Code(raw.text) end
      if web then return htmlRaw(raw, pandoc.Code) end
    end,
    Link = function(element)
      local target = runnableTarget(element.target, false)
      local changed = web and htmlAttr(element)
      if target == element.target and not changed then return nil end
      element.target = target
      return element
    end,
    Image = function(element)
      local src = runnableTarget(element.src, true)
      local changed = web and htmlAttr(element)
      if src == element.src and not changed then return nil end
      element.src = src
      return element
    end,
  }
  if web then
    for _, name in ipairs({ "Span", "Div", "Code", "CodeBlock", "Header", "Table" }) do walk[name] = htmlAttr end
  end
  return {
    {
      Pandoc = function(doc)
        local json = pandoc.write(doc, "json")
        -- Only a raw passage, an address with a scheme that may run
        -- something or, for a web page, key-value pairs need the walk.
        if not json:find('"t":"Raw', 1, true) and not json:find("[Ss][Cc][Rr][Ii][Pp][Tt]:")
            and not json:find("[Dd][Aa][Tt][Aa]:") and not (web and json:find('[["', 1, true)) then
          return nil
        end
        return doc:walk(walk)
      end,
    },
  }
end

return textWriter and {
  {
    Pandoc = function(doc)
      local json = pandoc.write(doc, "json")
      local places = survey(json)
      if #places.places == 0 then return nil end
      if places.metaStrings then doc.meta = metaWords(doc.meta) end
      return walked(doc, json, places.places, places.filter)
    end,
  },
} or rawOnly()
