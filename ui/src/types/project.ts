export interface Project {
  id: string
  userId: string
  name: string
  description?: string | null
  tags?: string[] | null
  createdAt?: number
  updatedAt?: number
}

export interface ProjectFilters {
  [key: string]: unknown
}
