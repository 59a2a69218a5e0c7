# Makes the user guide installed with the program: the README's "User guide" and "Where its
# files live" sections as one HTML page with the pictures they show, so that Help works on a
# machine without a product web site (or without a network).
#   cmake -DREADME=README.md -DDOCS=docs -DOUT=<folder> -DCMARK=cmark-gfm -P MakeUserGuide.cmake
file(READ ${README} readme)
string(FIND "${readme}" "\n## User guide" start)
string(FIND "${readme}" "\n## Layout" stop)
if(start EQUAL -1 OR stop EQUAL -1 OR stop LESS start)
  message(FATAL_ERROR "README.md has no \"## User guide\" ... \"## Layout\" sections")
endif()
math(EXPR length "${stop} - ${start}")
string(SUBSTRING "${readme}" ${start} ${length} guide)

file(MAKE_DIRECTORY ${OUT})
file(WRITE ${OUT}/guide.md "${guide}")
execute_process(COMMAND ${CMARK} -e table ${OUT}/guide.md OUTPUT_VARIABLE body RESULT_VARIABLE failed)
file(REMOVE ${OUT}/guide.md)
if(failed)
  message(FATAL_ERROR "${CMARK} failed on the user guide")
endif()

# Headings get ids as a web site gives them ("Where its files live": where-its-files-live),
# so that help links can open the guide at a section.
string(REGEX MATCHALL "<h[23]>[^<]*</h[23]>" headings "${body}")
foreach(heading ${headings})
  string(REGEX REPLACE "<h([23])>([^<]*)</h[23]>" "\\1" level "${heading}")
  string(REGEX REPLACE "<h[23]>([^<]*)</h[23]>" "\\1" title "${heading}")
  string(TOLOWER "${title}" slug)
  string(REGEX REPLACE "[^a-z0-9 -]" "" slug "${slug}")
  string(STRIP "${slug}" slug)
  string(REPLACE " " "-" slug "${slug}")
  string(REPLACE "${heading}" "<h${level} id=\"${slug}\">${title}</h${level}>" body "${body}")
endforeach()

file(WRITE ${OUT}/index.html "<!DOCTYPE html>
<html lang=\"en\">
<head>
<meta charset=\"utf-8\">
<title>Quillmarten user guide</title>
<style>
body { font-family: sans-serif; max-width: 60em; margin: 1em auto; padding: 0 1em; line-height: 1.45; }
img { max-width: 100%; border: 1px solid #ccc; }
table { border-collapse: collapse; }
th, td { border: 1px solid #ccc; padding: 0.2em 0.5em; text-align: left; vertical-align: top; }
code { background: #f3f3f3; padding: 0 0.2em; }
kbd { border: 1px solid #aaa; border-radius: 3px; padding: 0 0.3em; background: #f8f8f8; }
</style>
</head>
<body>
<h1>Quillmarten user guide</h1>
${body}</body>
</html>
")
# The pictures keep the paths the README gives them.
file(COPY ${DOCS} DESTINATION ${OUT} FILES_MATCHING PATTERN "*.png")
