#include "converters/engines/PandocTextFilter.h"

namespace PandocTextFilter {

namespace {

// FORMAT is the writer's name. Elements that the writers spell as their
// bare content (spans, small capitals, citations) are looked through, so
// that a "." in a span followed by ". raw::" is found too.
const char *const filter = R"lua(
local escape = ({ rst = "\\", org = "\u{200B}" })[FORMAT]
local transparent = { Span = true, SmallCaps = true, Cite = true }
local breaks = { Space = true, SoftBreak = true, LineBreak = true }

-- The first characters of the word that starts at inlines[i], and whether
-- the word ended before the list did.
local function lead(inlines, i, found)
  while i <= #inlines do
    local element = inlines[i]
    if element.t == "Str" then
      found = found .. element.text
    elseif transparent[element.t] then
      local ended
      found, ended = lead(element.content, 1, found)
      if ended then return found, true end
    else
      return found, true
    end
    if #found > 2 then return found, true end
    i = i + 1
  end
  return found, false
end

-- reStructuredText reads ".." and a blank as explicit markup at the start of
-- a body element only; Org reads "#+" as a keyword or block at any line's
-- start, and a word may start a line wherever the writer wraps.
local function readsAsMarkup(inlines, i)
  local word = lead(inlines, i, "")
  if FORMAT == "rst" then return i == 1 and word == ".." end
  return (i == 1 or breaks[inlines[i - 1].t] ~= nil) and word:sub(1, 2) == "#+"
end

local function escaped(inlines)
  local result = pandoc.List()
  for i, element in ipairs(inlines) do
    if readsAsMarkup(inlines, i) then result:insert(pandoc.RawInline(FORMAT, escape)) end
    result:insert(element)
  end
  return result
end

local function rawBlock(raw)
  if raw.format == FORMAT then return pandoc.CodeBlock(raw.text) end
end

local function rawInline(raw)
  if raw.format == FORMAT then return pandoc.Code(raw.text) end
end

return { { RawBlock = rawBlock, RawInline = rawInline }, { Inlines = escaped } }
)lua";

} // namespace

std::optional<QByteArray> forWriter(const QString &writer)
{
    if (writer != QLatin1String("rst") && writer != QLatin1String("org"))
        return std::nullopt;
    return QByteArray(filter);
}

} // namespace PandocTextFilter
