/*
 * Returns the fixed HTML page that the redirect listener sends to the browser once sign-in comes
 * back to it. The page is a compile-time constant handed out as a view, so no call allocates or
 * formats anything. It lays out a centred card, and its button links to the app's own URL scheme
 * to bring the desktop app forward. A script tries to close the tab after 30000 ms, which is 30
 * seconds.
 */
#include "src/auth/success_page.hpp"

namespace quillvane::auth {

// The view points into static storage, so it stays valid for the whole run. Callers may keep it
// after the call without copying.
std::string_view success_page() {
  // This is a raw string literal with the delimiter HTML, so the markup's quotes and the CSS need
  // no escaping; only the exact sequence )HTML" would end it. The text holds a literal {} inside
  // the logo div, and nothing here fills it in. If the text were ever passed through a fmt-style
  // formatter, those braces would act as a placeholder, and every brace in the CSS would then need
  // doubling.
  static constexpr std::string_view page = R"HTML(<!DOCTYPE html>
<html lang="en">
<head>
    <meta charset="UTF-8">
    <meta name="viewport" content="width=device-width, initial-scale=1.0">
    <title>Authentication Successful - Quillvane</title>
    <style>
        * {
            margin: 0;
            padding: 0;
            box-sizing: border-box;
        }
        body {
            font-family: -apple-system, BlinkMacSystemFont, 'Segoe UI', 'Roboto', 'Helvetica Neue', sans-serif;
            display: flex;
            align-items: center;
            justify-content: center;
            min-height: 100vh;
            background: linear-gradient(135deg, #0f172a 0%, #1e293b 50%, #334155 100%);
            color: #f8fafc;
            line-height: 1.6;
            padding: 1rem;
        }
        .card {
            text-align: center;
            padding: 3rem 2rem;
            background: rgba(15, 23, 42, 0.95);
            border-radius: 16px;
            border: 1px solid rgba(71, 85, 105, 0.2);
            box-shadow: 0 25px 50px -12px rgba(0, 0, 0, 0.25);
            backdrop-filter: blur(16px);
            width: 100%;
            max-width: 480px;
        }
        .logo {
            display: inline-flex;
            align-items: center;
            justify-content: center;
            width: 64px;
            height: 64px;
            background: linear-gradient(135deg, #3b82f6, #1d4ed8);
            border-radius: 16px;
            font-weight: bold;
            color: white;
            font-size: 24px;
            box-shadow: 0 10px 25px -3px rgba(59, 130, 246, 0.4);
            margin: 0 auto 2rem auto;
        }
        .check {
            display: block;
            color: #10b981;
            font-size: 3rem;
            margin-bottom: 1rem;
        }
        h1 {
            font-size: 1.875rem;
            font-weight: 700;
            color: #f8fafc;
            margin-bottom: 0.75rem;
        }
        .welcome {
            font-size: 1.125rem;
            color: #cbd5e1;
            margin-bottom: 2rem;
        }
        p {
            color: #94a3b8;
            font-size: 0.95rem;
            margin-bottom: 2rem;
        }
        .button {
            display: inline-flex;
            align-items: center;
            justify-content: center;
            gap: 0.5rem;
            background: linear-gradient(135deg, #3b82f6, #1d4ed8);
            color: white;
            border: none;
            font-weight: 600;
            font-size: 1rem;
            padding: 0.875rem 2rem;
            border-radius: 8px;
            cursor: pointer;
            text-decoration: none;
            box-shadow: 0 4px 14px 0 rgba(59, 130, 246, 0.4);
            margin-bottom: 1.5rem;
            transition: all 0.2s ease;
        }
        .button:hover {
            background: linear-gradient(135deg, #2563eb, #1e40af);
            box-shadow: 0 6px 20px 0 rgba(59, 130, 246, 0.6);
            transform: translateY(-1px);
        }
        .button:active {
            transform: translateY(0);
        }
        .icon {
            width: 1.25rem;
            height: 1.25rem;
            display: inline-block;
        }
        .footer {
            color: #64748b;
            font-size: 0.875rem;
            line-height: 1.4;
        }
        .footer p {
            color: #64748b;
            font-size: 0.875rem;
            margin-bottom: 0.5rem;
        }
        .footer a {
            color: #3b82f6;
            text-decoration: none;
        }
        .footer a:hover {
            text-decoration: underline;
        }
    </style>
</head>
<body>
    <div class="card">
        <div class="logo">{}</div>
        <span class="check">✓</span>
        <h1>Authentication Successful!</h1>
        <div class="welcome">Welcome to Quillvane</div>
        <p>You've successfully authenticated with your account. Click the button below to return to the Quillvane desktop application.</p>
        <a href="quillvane://" class="button">
            <svg class="icon" xmlns="http://www.w3.org/2000/svg" viewBox="0 0 24 24" fill="none" stroke="currentColor" stroke-width="2" stroke-linecap="round" stroke-linejoin="round">
                <path d="M18 13v6a2 2 0 0 1-2 2H5a2 2 0 0 1-2-2V8a2 2 0 0 1 2-2h6"></path>
                <polyline points="15 3 21 3 21 9"></polyline>
                <line x1="10" y1="14" x2="21" y2="3"></line>
            </svg>
            Open Quillvane
        </a>
        <div class="footer">
            <p>You can safely close this browser tab after opening the app.</p>
            <p>Having trouble? <a href="#" onclick="window.close()">Close this tab</a> and manually open Quillvane.</p>
        </div>
    </div>
    <script>
        setTimeout(function () {
            try {
                window.close();
            } catch (e) {
                console.log("Cannot auto-close tab");
            }
        }, 30000);
    </script>
</body>
</html>
)HTML";
  // Every call returns a view of the same characters. Its size is the literal's length, and it
  // does not count the terminating null.
  return page;
}

}  // namespace quillvane::auth
