# Writes OUT, a C++ source defining cadenzopagetemplate with the text of IN
# (the cadence page) as a raw string literal.
file(READ ${IN} text)
string(FIND "${text}" ")cadenzopage\"" clash)
if(NOT clash EQUAL -1)
  message(FATAL_ERROR "${IN} holds the raw string's end marker")
endif()
file(WRITE ${OUT}.tmp "// Made from plot/page.html at build time; edit that file instead.\n"
  "extern const char *const cadenzopagetemplate;\n"
  "const char *const cadenzopagetemplate = R\"cadenzopage(${text})cadenzopage\";\n")
file(COPY_FILE ${OUT}.tmp ${OUT} ONLY_IF_DIFFERENT)
