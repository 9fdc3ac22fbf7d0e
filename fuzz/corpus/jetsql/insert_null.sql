INSERT INTO Video (Title, Price) VALUES (Null, Null)
