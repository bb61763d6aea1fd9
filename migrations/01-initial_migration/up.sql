-- Settings
CREATE TABLE settings (
    key TEXT PRIMARY KEY,
    value TEXT NOT NULL,
    updated_at INTEGER NOT NULL
);

-- Projects
CREATE TABLE projects (
    id TEXT PRIMARY KEY,
    user_id TEXT NOT NULL,
    name TEXT NOT NULL,
    description TEXT,
    tags TEXT,
    created_at INTEGER NOT NULL,
    updated_at INTEGER NOT NULL
);

-- Knowledge items
CREATE TABLE knowledge_items (
    id TEXT PRIMARY KEY,
    user_id TEXT NOT NULL,
    title TEXT NOT NULL,
    content TEXT NOT NULL, -- JSON serialized content
    content_hash TEXT NOT NULL,
    knowledge_item_type TEXT NOT NULL, -- 'file', 'image', 'code', etc.
    content_format TEXT, -- file format, MIME type, etc.
    source TEXT,
    source_type TEXT, -- 'user', 'file', 'web', etc.
    metadata TEXT,
    tags TEXT,
    is_favourite INTEGER DEFAULT 0 CHECK (is_favourite IN (0, 1)),
    created_at INTEGER NOT NULL,
    updated_at INTEGER NOT NULL,
    embedding_status TEXT NOT NULL DEFAULT 'pending',
    file_id TEXT,
    project_id TEXT,
    FOREIGN KEY (file_id) REFERENCES files (id) ON DELETE SET NULL,
    FOREIGN KEY (project_id) REFERENCES projects (id) ON DELETE SET NULL
);

-- Stored files
CREATE TABLE files (
    id TEXT PRIMARY KEY,
    original_name TEXT NOT NULL,
    file_path TEXT NOT NULL,
    file_type TEXT NOT NULL,
    file_size INTEGER NOT NULL,
    mime_type TEXT, -- Most likely needs to be NULLABLE
    hash TEXT NOT NULL,
    created_at INTEGER NOT NULL,
    updated_at INTEGER NOT NULL,
    sync_status TEXT DEFAULT 'pending',
    cloud_url TEXT -- Most likely needs to be NULLABLE
);

-- Conversations
CREATE TABLE conversations (
    id TEXT PRIMARY KEY,
    user_id TEXT NOT NULL,
    title TEXT NOT NULL,
    created_at INTEGER NOT NULL,
    updated_at INTEGER NOT NULL
);

-- Messages
CREATE TABLE messages (
    id TEXT PRIMARY KEY,
    conversation_id TEXT NOT NULL,
    role TEXT NOT NULL,
    content TEXT NOT NULL,
    metadata TEXT,
    created_at INTEGER NOT NULL,
    FOREIGN KEY (conversation_id) REFERENCES conversations (id) ON DELETE CASCADE
);

-- Knowledge items referenced by a conversation
CREATE TABLE conversation_knowledge_refs (
    conversation_id TEXT NOT NULL,
    message_id TEXT NOT NULL,
    knowledge_item_id TEXT NOT NULL,
    relevance_score REAL,
    PRIMARY KEY (message_id, knowledge_item_id),
    FOREIGN KEY (conversation_id) REFERENCES conversations (id) ON DELETE CASCADE,
    FOREIGN KEY (message_id) REFERENCES messages (id) ON DELETE CASCADE,
    FOREIGN KEY (knowledge_item_id) REFERENCES knowledge_items (id) ON DELETE CASCADE
);

-- Background jobs
CREATE TABLE job_queue (
    id TEXT PRIMARY KEY,
    user_id TEXT NOT NULL,
    job_type TEXT NOT NULL,
    knowledge_item_id TEXT,
    status TEXT NOT NULL,
    created_at INTEGER NOT NULL,
    updated_at INTEGER NOT NULL,
    error_message TEXT,
    FOREIGN KEY (knowledge_item_id) REFERENCES knowledge_items (id) ON DELETE SET NULL
);

-- Indexes
CREATE INDEX idx_projects_user_id ON projects (user_id);
CREATE INDEX idx_knowledge_items_user_id ON knowledge_items (user_id);
CREATE INDEX idx_knowledge_items_project_user ON knowledge_items (project_id, user_id);
CREATE INDEX idx_knowledge_items_type ON knowledge_items (knowledge_item_type);
CREATE INDEX idx_knowledge_items_embedding_status ON knowledge_items (embedding_status);
CREATE INDEX idx_conversations_user_id ON conversations (user_id);
CREATE INDEX idx_messages_conversation ON messages (conversation_id);
CREATE INDEX idx_job_queue_user_id ON job_queue (user_id);
CREATE INDEX idx_job_queue_status_user ON job_queue (status, user_id);
