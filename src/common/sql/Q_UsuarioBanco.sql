SELECT session_user AS "USER"
