// The fixed sample content of the context panels. Nothing here is the user's
// own: this version has no assistant, history or activity behind the panels.

export interface AiModel {
  id: string
  name: string
  description: string
  badge?: string
}

export const aiModels: readonly AiModel[] = [
  { id: 'gpt-4o', name: 'GPT-4o', description: 'Most capable model for complex tasks', badge: 'new' },
  { id: 'claude-3', name: 'Claude 3', description: 'Balanced performance and speed' },
  { id: 'gemini-pro', name: 'Gemini Pro', description: "Google's advanced reasoning model" },
  { id: 'mistral-large', name: 'Mistral Large', description: 'Efficient open-weight model', badge: 'beta' },
]

export interface ChatMessage {
  id: string
  role: 'user' | 'assistant'
  content: string
  timestamp: Date
}

const minutes = (n: number) => n * 60_000

/** The opening conversation, stamped relative to when the panel was first shown. */
export function sampleChat(shownAt: Date): ChatMessage[] {
  const at = (m: number) => new Date(shownAt.getTime() - minutes(m))
  return [
    {
      id: 'sample-1',
      role: 'assistant',
      content: 'Hello! I can help you find things in your knowledge library. What are you looking for?',
      timestamp: at(5),
    },
    { id: 'sample-2', role: 'user', content: 'How do I search within one project?', timestamp: at(4) },
    {
      id: 'sample-3',
      role: 'assistant',
      content:
        'To search within one project:\n1. Choose the project in the switcher at the top of the left sidebar.\n2. Type your query in the search box.\n3. Narrow the list with "Filters & Sort" if you need to.',
      timestamp: at(3),
    },
    { id: 'sample-4', role: 'user', content: 'Can I search inside code snippets too?', timestamp: at(2) },
  ]
}

export const sampleFollowUpReply =
  'Yes. Pick "Code Snippets" in the navigation rail and search: titles, descriptions and tags of your snippets are matched.'

export function simulatedReply(sent: string): string {
  return `You asked: "${sent}". This is a simulated reply: the assistant is not connected in this version.`
}

export interface Conversation {
  id: string
  title: string
  snippet: string
  timestamp: Date
  model: string
  messages: ChatMessage[]
}

export function sampleConversations(now: Date): Conversation[] {
  const at = (m: number) => new Date(now.getTime() - minutes(m))
  return [
    {
      id: 'conv-1',
      title: 'Debouncing a search input',
      snippet: 'How do I debounce the search box in React without a library?',
      timestamp: at(25),
      model: 'GPT-4o',
      messages: [
        { id: 'c1-1', role: 'user', content: 'How do I debounce the search box in React without a library?', timestamp: at(27) },
        { id: 'c1-2', role: 'assistant', content: 'Keep the text in state and start a timer in an effect that you clear on every change.', timestamp: at(26) },
        { id: 'c1-3', role: 'user', content: 'And cancel it when the component unmounts?', timestamp: at(25) },
        { id: 'c1-4', role: 'assistant', content: 'Yes: the effect cleanup clears the timer in both cases.', timestamp: at(25) },
      ],
    },
    {
      id: 'conv-2',
      title: 'SQLite write-ahead journal',
      snippet: 'Why does my database keep a -wal file next to it?',
      timestamp: at(5 * 60),
      model: 'Claude 3',
      messages: [
        { id: 'c2-1', role: 'user', content: 'Why does my database keep a -wal file next to it?', timestamp: at(5 * 60 + 2) },
        { id: 'c2-2', role: 'assistant', content: 'The write-ahead journal holds recent changes until a checkpoint moves them into the main file.', timestamp: at(5 * 60) },
      ],
    },
    {
      id: 'conv-3',
      title: 'Designing a REST pagination scheme',
      snippet: 'Offset or cursor pagination for a list of 100,000 items?',
      timestamp: at(3 * 24 * 60),
      model: 'Gemini Pro',
      messages: [
        { id: 'c3-1', role: 'user', content: 'Offset or cursor pagination for a list of 100,000 items?', timestamp: at(3 * 24 * 60 + 3) },
        { id: 'c3-2', role: 'assistant', content: 'Cursor pagination stays fast deep into the list; offsets get slower the further you page.', timestamp: at(3 * 24 * 60 + 2) },
        { id: 'c3-3', role: 'user', content: 'What do I use as the cursor?', timestamp: at(3 * 24 * 60 + 1) },
        { id: 'c3-4', role: 'assistant', content: 'A unique, ordered key such as the creation time with the id as a tie-breaker.', timestamp: at(3 * 24 * 60) },
      ],
    },
  ]
}

export interface PastSearch {
  id: string
  query: string
  resultCount: number
  timestamp: Date
  projectName: string
}

export function sampleSearches(now: Date): PastSearch[] {
  const at = (m: number) => new Date(now.getTime() - minutes(m))
  return [
    { id: 'search-1', query: 'useEffect cleanup', resultCount: 12, timestamp: at(10), projectName: 'Frontend' },
    { id: 'search-2', query: 'docker compose healthcheck', resultCount: 4, timestamp: at(3 * 60), projectName: 'Infrastructure' },
    { id: 'search-3', query: 'oauth pkce', resultCount: 7, timestamp: at(2 * 24 * 60), projectName: 'Auth Service' },
    { id: 'search-4', query: 'postgres index', resultCount: 3, timestamp: at(9 * 24 * 60), projectName: 'Backend' },
  ]
}

export type ActivityKind =
  | 'code_snippet'
  | 'github_repo'
  | 'documentation'
  | 'note'
  | 'link'
  | 'openapi'
  | 'system_design'
  | 'runbook'

export const activityKinds: ReadonlyArray<{ kind: ActivityKind; label: string; filterLabel: string }> = [
  { kind: 'code_snippet', label: 'Code Snippet', filterLabel: 'Code Snippets' },
  { kind: 'github_repo', label: 'GitHub Repo', filterLabel: 'GitHub Repos' },
  { kind: 'documentation', label: 'Documentation', filterLabel: 'Documentation' },
  { kind: 'note', label: 'Note', filterLabel: 'Notes' },
  { kind: 'link', label: 'Link', filterLabel: 'Links' },
  { kind: 'openapi', label: 'OpenAPI Spec', filterLabel: 'OpenAPI Specs' },
  { kind: 'system_design', label: 'System Design', filterLabel: 'System Designs' },
  { kind: 'runbook', label: 'Runbook', filterLabel: 'Runbooks' },
]

export type ActivityType =
  | 'file_create'
  | 'project_create'
  | 'code_snippet_create'
  | 'note_create'
  | 'link_create'
  | 'system_design_create'
  | 'runbook_create'
  | 'file_edit'
  | 'settings_change'
  | 'code_snippet_edit'
  | 'documentation_update'
  | 'note_edit'
  | 'openapi_update'
  | 'system_design_edit'
  | 'runbook_edit'
  | 'file_delete'
  | 'ai_conversation'
  | 'github_repo_link'

export interface Activity {
  id: string
  type: ActivityType
  kind?: ActivityKind
  timestamp: Date
  projectName?: string
  details: {
    title: string
    description: string
    path?: string
    language?: string
    before?: string
    after?: string
    version?: string
    tags?: string[]
    collaborators?: string[]
    url?: string
  }
}

export function sampleActivities(now: Date): Activity[] {
  const at = (m: number) => new Date(now.getTime() - minutes(m))
  return [
    {
      id: 'act-1',
      type: 'code_snippet_create',
      kind: 'code_snippet',
      timestamp: at(30),
      projectName: 'Frontend',
      details: { title: 'useDebounce hook', description: 'Added a reusable debounce hook', language: 'typescript', tags: ['react', 'hooks'] },
    },
    {
      id: 'act-2',
      type: 'code_snippet_edit',
      kind: 'code_snippet',
      timestamp: at(2 * 60),
      projectName: 'Frontend',
      details: {
        title: 'Fetch with retry',
        description: 'Raised the retry limit',
        language: 'javascript',
        before: 'const MAX_RETRIES = 3',
        after: 'const MAX_RETRIES = 5',
      },
    },
    {
      id: 'act-3',
      type: 'github_repo_link',
      kind: 'github_repo',
      timestamp: at(26 * 60),
      projectName: 'Backend',
      details: { title: 'axum', description: 'Linked a web framework repository', url: 'https://github.com/tokio-rs/axum' },
    },
    {
      id: 'act-4',
      type: 'documentation_update',
      kind: 'documentation',
      timestamp: at(28 * 60),
      projectName: 'Backend',
      details: { title: 'Deployment guide', description: 'Updated the rollback section', path: 'docs/deploy.md', version: '2.1' },
    },
    {
      id: 'act-5',
      type: 'link_create',
      kind: 'link',
      timestamp: at(2 * 24 * 60),
      details: { title: 'SQLite WAL mode', description: 'Saved a reference page', url: 'https://www.sqlite.org/wal.html', tags: ['sqlite'] },
    },
    {
      id: 'act-6',
      type: 'openapi_update',
      kind: 'openapi',
      timestamp: at(3 * 24 * 60),
      projectName: 'Auth Service',
      details: { title: 'Auth API', description: 'Added the token refresh endpoint', version: '1.4.0' },
    },
    {
      id: 'act-7',
      type: 'system_design_edit',
      kind: 'system_design',
      timestamp: at(5 * 24 * 60),
      projectName: 'Infrastructure',
      details: { title: 'Event pipeline', description: 'Moved the queue behind the gateway', collaborators: ['Grace', 'Linus'] },
    },
    {
      id: 'act-8',
      type: 'file_delete',
      timestamp: at(8 * 24 * 60),
      details: { title: 'old-diagram.png', description: 'Deleted an unused file', path: 'files/images/old-diagram.png' },
    },
    {
      id: 'act-9',
      type: 'ai_conversation',
      timestamp: at(12 * 24 * 60),
      details: { title: 'Pagination strategies', description: 'Discussed cursor against offset paging' },
    },
  ]
}
