#include "converters/engines/PandocTextFilter.h"

namespace PandocTextFilter {

namespace {

// FORMAT is the writer's name. Elements that the writers spell as their
// bare content (spans, small capitals, citations) are looked through, so
// that a "." in a span followed by ". raw::" is found too.
const char *const filter = R"lua(
local zeroWidth = "\u{200B}"
local escape = ({ rst = "\\", org = zeroWidth })[FORMAT]
local transparent = { Span = true, SmallCaps = true, Cite = true }
local breaks = { Space = true, SoftBreak = true, LineBreak = true }

-- The first characters (more than `wanted`, or all there are) of the word
-- that starts at inlines[i], and whether the word ended before the list did.
local function lead(inlines, i, found, wanted)
  while i <= #inlines do
    local element = inlines[i]
    if element.t == "Str" then
      found = found .. element.text
    elseif transparent[element.t] then
      local ended
      found, ended = lead(element.content, 1, found, wanted)
      if ended then return found, true end
    else
      return found, true
    end
    if #found > wanted then return found, true end
    i = i + 1
  end
  return found, false
end

-- The last characters of the word that ends at inlines[i], a few at least.
local function trail(inlines, i, found)
  while i >= 1 do
    local element = inlines[i]
    if element.t == "Str" then
      found = element.text .. found
    elseif transparent[element.t] then
      local ended
      found, ended = trail(element.content, #element.content, found)
      if ended then return found, true end
    else
      return found, true
    end
    if #found > 4 then return found, true end
    i = i - 1
  end
  return found, false
end

-- Whether the word that starts at inlines[i] has characters and all are
-- stars, and whether the word ended before the list did. It stops at the
-- first other character.
local function onlyStars(inlines, i, any)
  while i <= #inlines do
    local element = inlines[i]
    if element.t == "Str" then
      if element.text:find("[^*]") then return false, true end
      any = any or element.text ~= ""
    elseif transparent[element.t] then
      local ended
      any, ended = onlyStars(element.content, 1, any)
      if ended then return any, true end
    else
      return any, true
    end
    i = i + 1
  end
  return any, false
end

-- reStructuredText reads ".." and a blank as explicit markup at the start of
-- a body element only; Org reads "#+" as a keyword or block, a word of
-- stars as a headline and a lone "#" as a comment at any line's start, and
-- a word may start a line wherever the writer wraps.
local function readsAsMarkup(inlines, i)
  if FORMAT == "rst" then return i == 1 and lead(inlines, i, "", 2) == ".." end
  if i > 1 and breaks[inlines[i - 1].t] == nil then return false end
  -- Three characters tell "#+" and a lone "#"; a word of stars is read on
  -- without being built, and only until its first other character.
  local word = lead(inlines, i, "", 2)
  return word:sub(1, 2) == "#+" or word == "#" or (word:sub(1, 1) == "*" and onlyStars(inlines, i, false))
end

-- Org reads "src_" and "call_" at a word's start as code to run (an inline
-- source block, a call of a named block); a zero-width space before the "_"
-- keeps them words.
local inlineCalls = { "src", "call" }

local function breakCalls(text)
  for _, call in ipairs(inlineCalls) do
    text = text:gsub("%f[%w]" .. call .. "_", call .. zeroWidth .. "_")
  end
  return text
end

-- Whether a call's name is cut between the text before and after a border
-- between elements that the writer joins into one word.
local function callAcross(before, after)
  local joined = before .. after
  for _, call in ipairs(inlineCalls) do
    local from = 1
    while true do
      local first, last = joined:find("%f[%w]" .. call .. "_", from)
      if not first then break end
      if first <= #before and last > #before then return true end
      from = first + 1
    end
  end
  return false
end

local function joined(element)
  return element.t == "Str" or transparent[element.t] ~= nil
end

local function escaped(inlines)
  local result = pandoc.List()
  for i, element in ipairs(inlines) do
    if readsAsMarkup(inlines, i) then result:insert(pandoc.RawInline(FORMAT, escape)) end
    if FORMAT == "org" then
      if i > 1 and joined(element) and joined(inlines[i - 1])
          and callAcross(trail(inlines, i - 1, ""), lead(inlines, i, "", 4)) then
        result:insert(pandoc.RawInline(FORMAT, zeroWidth))
      end
      if element.t == "Str" then element = pandoc.Str(breakCalls(element.text)) end
    end
    result:insert(element)
  end
  return result
end

-- Org ends a block at the first line that reads as its end, and a headline
-- ends it too; such lines inside a block get the comma Org takes off again
-- when it reads the block. Org takes one comma off any line that starts
-- with commas before "*" or "#+", indented or not, so each such line gets one.
local function orgCodeBlock(block)
  local text = ("\n" .. block.text):gsub("\n([ \t]*)(,*%*)", "\n%1,%2"):gsub("\n([ \t]*)(,*#%+)", "\n%1,%2")
  block.text = text:sub(2)
  return block
end

-- Org ends verbatim text at an "=" after a character other than a blank and
-- before a blank or a punctuation mark; such an "=" inside inline code gets
-- a zero-width space after it.
local function orgCode(code)
  local text, found = code.text, 0
  repeat -- again, for an "=" whose character before was matched as the one after another
    text, found = text:gsub("(%S)=([%s%-%.,:!%?;'\")}%[\\])", "%1=" .. zeroWidth .. "%2")
  until found == 0
  code.text = text
  return code
end

local function rawBlock(raw)
  if raw.format == FORMAT then return pandoc.CodeBlock(raw.text) end
end

local function rawInline(raw)
  if raw.format == FORMAT then return pandoc.Code(raw.text) end
end

local text = { Inlines = escaped }
if FORMAT == "org" then
  text.CodeBlock = orgCodeBlock
  text.Code = orgCode
end
return { { RawBlock = rawBlock, RawInline = rawInline }, text }
)lua";

} // namespace

std::optional<QByteArray> forWriter(const QString &writer)
{
    if (writer != QLatin1String("rst") && writer != QLatin1String("org"))
        return std::nullopt;
    return QByteArray(filter);
}

} // namespace PandocTextFilter
