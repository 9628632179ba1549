/*
 * Builds the opening of an HTML page and supplies a fixed style sheet as text. The header only
 * links to a sheet by path, so the rules take effect only if the caller stores them where that
 * path leads.
 */
#include "engine/foundation/text/HTMLPage.h"

// The caller has to write the closing body and HTML tags. The path is inserted unchanged between
// double quotes, so a quote inside it would end the attribute.
CUlString MakeHTMLHeader(const CUlString& title, const CUlString& styleSheetPath)
{
    CUlString header = "<HTML><HEAD><TITLE>" + title + "</TITLE>\n";
    if (!styleSheetPath.IsEmpty())
        header += "<link REL=\"stylesheet\" HREF=\"" + styleSheetPath + "\" TYPE=\"text/css\">\n";
    return header + "<body topmargin=\"20\" leftmargin=\"20\" bgcolor=\"#FFFFFF\">\n";
}

CUlString GetHTMLStyleSheet()
{
    // Order matters among the link rules: they have equal weight, so a:hover, being last, sets the
    // colour even while a link is pressed.
    return "a:link       { color: #0033BB; text-decoration: none }\n"
           "a:visited    { color: #4477EE; text-decoration: none }\n"
           "a:active     { color: #745733; text-decoration: none }\n"
           "a:hover     { color: #000000; text-decoration:underline }\n"
           "\n"
           "p, ul, ol, div, td, th, address, blockquote, nobr, b, i, td, table, tr "
           "{ font-family: Arial, Helvetica, Geneva; font-size: 10pt }\n"
           "h1           { font-family: Arial, Helvetica, Geneva; font-size: 20pt }\n"
           "h2           { font-family: Arial, Helvetica, Geneva; font-size: 13pt }\n"
           "h3           { font-family: Arial, Helvetica, Geneva; font-size: 12pt }\n"
           "li    \t\t\t{ list-style-type:disc;font-size:10pt; }\n"
           "\n"
           "BODY {\n"
           "\t\tscrollbar-arrow-color : #000000;\n"
           "\t\tscrollbar-base-color : #FFFFFF;\n"
           "\t\tscrollbar-darkshadow-color : #FFFFFF;\n"
           "\t\tscrollbar-face-color : #FFFFFF;\n"
           "\t\tscrollbar-highlight-color : #999999;\n"
           "\t\tscrollbar-shadow-color : #999999;\n"
           "\t\tscrollbar-track-color : #FFFFFF;\n"
           "\t\tscrollbar-3dlight-color : #FFFFFF;\n"
           "\t}\n";
}
